/*
 * Builds resource lists, a configuration and a vertex format as XML text by joining strings. Small
 * helpers return one element each, list() puts them under a root element, and sample_config()
 * takes its list names and file names from sample_lists(), so the two stay in step. Nothing is
 * escaped on the way: a plain value must hold no angle brackets or ampersands, while arguments
 * such as wraps, parameters or archives are expected to be whole elements.
 */
#include "support/sample_xml.hpp"

#include "loamwick/gl/opengl_extension.hpp"

namespace loamwick::fuzz
{
	namespace
	{
		// Narrows each character by itself, which keeps the text intact only for characters below
		// 128.
		std::string ascii(const std::wstring &text)
		{
			return std::string(text.begin(), text.end());
		}

		// This string and the next are built during static initialisation, so code that runs in
		// another source file's static initialiser must not rely on the sample functions.
		const std::string blend = "<blend><color_mode>add</color_mode><alpha_mode>max</alpha_mode>"
								  "<source_color_function>source_alpha</source_color_function>"
								  "<dest_color_function>one_minus_source_alpha</dest_color_function>"
								  "<source_alpha_function>one</source_alpha_function>"
								  "<dest_alpha_function>zero</dest_alpha_function>"
								  "<color>0 0 0 0</color></blend>";
		const std::string surface = "<surface><emission>0 0 0 1</emission>"
									"<ambient>0.5 0.5 0.5 1</ambient><diffuse>1 0.5 0.25 1</diffuse>"
									"<specular>0.5 0.25 1 1</specular><shininess>12</shininess>"
									"</surface>";

		// Booleans are spelled differently across the samples: false and yes here, 1 and 0 in
		// complex(), false and no in compound(). Making them uniform would lose inputs for the
		// boolean reader.
		std::string simple(const std::string &texture)
		{
			return "<simple-material><texture_name>" + texture +
				"</texture_name><transparent>false</transparent><lightning>yes</lightning>"
				"</simple-material>";
		}

		std::string complex()
		{
			return "<complex-material><first_texture_name>grass</first_texture_name>"
				   "<second_texture_name>rock</second_texture_name><transparent>1</transparent>"
				   "<lightning>0</lightning></complex-material>";
		}

		// The pass name becomes the element itself, not an attribute or child. Empty parameters
		// still leave a parameters element with nothing in it.
		std::string pass(const std::string &name, const std::string &parameters)
		{
			return "<" + name + "><shader>lit</shader><parameters>" + parameters +
				"</parameters></" + name + ">";
		}

		// Combines four passes on the same shader "lit", which sample_lists() defines: one has an
		// automatic parameter, one a constant parameter and two have none.
		std::string shader_material()
		{
			return "<shader-material>" +
				pass("selection",
					"<auto_parameter><name>t</name><auto_type>time</auto_type></auto_parameter>") +
				pass("shadow_caster", "") +
				pass("shadow_reciever",
					"<constant_parameter><name>c</name><type>vec4</type><values>1 0 0 1</values>"
					"</constant_parameter>") +
				pass("no_shadow_reciever", "") + "</shader-material>";
		}

		// Each quality argument is a complete material element or an empty string; all three
		// quality elements are written in either case, in the order low, medium, high.
		std::string compound(const std::string &name, const std::string &low,
			const std::string &medium, const std::string &high)
		{
			auto quality = [](const char *element, const std::string &content) {
				// An empty quality becomes a self-closing element such as low with a trailing
				// slash, so the reader meets an empty element and not a start and end pair.
				return content.empty() ? "<" + std::string(element) + "/>"
									   : "<" + std::string(element) + ">" + content + "</" +
						element + ">";
			};
			return "<compound-material><name>" + name + "</name>" + blend + surface +
				"<reflection>false</reflection><shadow_caster>no</shadow_caster><qualities>" +
				quality("low", low) + quality("medium", medium) + quality("high", high) +
				"</qualities></compound-material>";
		}

		// The file name follows from the name: "wall" gives textures/wall.dds. Formats is a list
		// separated by spaces. The wrap elements come ready-made because their number depends on
		// the target: one for 1d, two for 2d and cube maps, three for 3d.
		std::string file_texture(const std::string &name, const std::string &formats,
			const std::string &target, const std::string &wraps)
		{
			return "<file-texture><name>" + name + "</name><file_name>textures/" + name +
				".dds</file_name><formats>" + formats + "</formats><target>" + target +
				"</target><mag_filter>nearest</mag_filter><min_filter>linear</min_filter>"
				"<mipmap_filter>linear</mipmap_filter><anisotropic_filter>2.5"
				"</anisotropic_filter><mipmap_count>4</mipmap_count>" +
				wraps + "</file-texture>";
		}

		// Has no file name, target or mipmap elements, unlike file_texture(), and clamps both axes
		// to the edge.
		std::string render_texture(const std::string &name)
		{
			return "<render-texture><name>" + name + "</name><formats>RGBA8</formats>"
				"<mag_filter>linear</mag_filter><min_filter>linear</min_filter>"
				"<anisotropic_filter>1</anisotropic_filter><wrap_s>clamp_to_edge</wrap_s>"
				"<wrap_t>clamp_to_edge</wrap_t></render-texture>";
		}

		// Both shader paths follow from the name: "lit" gives shaders/lit.vert and
		// shaders/lit.frag.
		std::string shader(const std::string &name, const std::string &parameters)
		{
			return "<shader><name>" + name + "</name><files><vertex_shader>shaders/" + name +
				".vert</vertex_shader><fragment_shader>shaders/" + name +
				".frag</fragment_shader></files><parameters>" + parameters +
				"</parameters></shader>";
		}

		// Depth and colours are whole elements, so a caller can pass an empty depth_texture or one
		// that names a texture.
		std::string frame_buffer(const std::string &name, const std::string &depth,
			const std::string &colours)
		{
			return "<framebuffer><name>" + name + "</name><width>512</width><height>256</height>" +
				depth + colours + "</framebuffer>";
		}

		// The XML declaration has to be the very first thing in a document, so nothing may be put
		// in front of this text.
		std::string list(const std::string &element, const std::string &content)
		{
			return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + element + ">\n" + content +
				"\n</" + element + ">\n";
		}
	}

	// The lists refer to each other by name: the passes of "grass" use the shader "lit", and the
	// frame buffer draws into the render texture "reflection". Renaming one of these means
	// changing both places. "grass" has a different material kind for each quality, while "rock"
	// fills only the low one and leaves the others empty.
	std::vector<SampleList> sample_lists()
	{
		return {
			{"meshs", "lists/meshs.xml",
				list("meshs",
					"<mesh><name>house</name><file_name>meshes/house.q3d</file_name></mesh>"
					"<!-- a comment --><mesh><name>tree</name><file_name>meshes/tree.q3d"
					"</file_name></mesh>")},
			{"textures", "lists/textures.xml",
				list("textures",
					file_texture("wall", "RGBA_DXT5 RGBA8", "2d_texture",
						"<wrap_s>clamp</wrap_s><wrap_t>clamp_to_edge</wrap_t>") +
						render_texture("reflection"))},
			{"materials", "lists/materials.xml",
				list("materials",
					compound("grass", simple("grass"), complex(), shader_material()) +
						compound("rock", simple("rock"), "", ""))},
			{"shaders", "lists/shaders.xml",
				list("shaders",
					shader("lit",
						"<auto_parameter><name>diffuse</name><auto_type>light_diffuse_color_array"
						"</auto_type><array_size>4</array_size></auto_parameter>"
						"<auto_parameter><name>l2</name><auto_type>light_position</auto_type>"
						"<array_index>2</array_index></auto_parameter>"
						"<auto_parameter><name>base</name><auto_type>texture_2d</auto_type>"
						"<texture>stone</texture></auto_parameter>"
						"<constant_parameter><name>scale</name><type>vec2</type><values>0.5 2"
						"</values></constant_parameter>"))},
			{"frame-buffers", "lists/frame-buffers.xml",
				list("frame-buffers",
					frame_buffer("reflection", "<depth_texture/>",
						"<color_textures><texture>reflection</texture></color_textures>"))},
		};
	}

	// These lists have no file name, since sample_config() does not refer to them. They add a mesh
	// name used twice with different files, an element of another kind between meshes, the cube
	// map, 3d and 1d targets, a material whose low quality is empty, matrix and boolean vector
	// constants, and a frame buffer with a named depth texture and five colour textures.
	std::vector<SampleList> variant_lists()
	{
		return {
			{"meshs", "", list("meshs", "<mesh><name>a</name><file_name>a.q3d</file_name></mesh>"
									 "<texture/><mesh><name>a</name><file_name>b.q3d</file_name>"
									 "</mesh>")},
			{"textures", "",
				list("textures",
					file_texture("sky", "RGB8", "cube_map_texture",
						"<wrap_s>repeat</wrap_s><wrap_t>repeat</wrap_t>") +
						file_texture("volume", "LA8 L8", "3d_texture",
							"<wrap_s>repeat</wrap_s><wrap_t>mirrored_repeat</wrap_t>"
							"<wrap_r>clamp_to_border</wrap_r>") +
						file_texture("line", "L_LATC1", "1d_texture", "<wrap_s>repeat</wrap_s>"))},
			{"materials", "",
				list("materials", compound("water", "", simple("water"), complex()) +
									  compound("plain", simple("plain"), "", ""))},
			{"shaders", "",
				list("shaders",
					shader("matrices",
						"<auto_parameter><name>world</name><auto_type>world_matrix_triple_vec4"
						"</auto_type></auto_parameter><constant_parameter><name>m</name><type>mat2"
						"</type><values>1 0 0 1</values></constant_parameter>"
						"<constant_parameter><name>on</name><type>bvec2</type><values>true false"
						"</values></constant_parameter>"))},
			{"frame-buffers", "",
				list("frame-buffers",
					frame_buffer("shadow", "<depth_texture><texture>shadow_depth</texture>"
										   "</depth_texture>",
						"<color_textures><texture>a</texture><texture>b</texture><texture>c"
						"</texture><texture>d</texture><texture>e</texture></color_textures>"))},
		};
	}

	std::string sample_config(const std::string &archives, const std::string &quality)
	{
		std::string switches;
		// Turns on every extension the table has, one element per row named after it, so a new row
		// shows up here without a change.
		for (const auto &row : OpenglExtensionUtil::rows())
		{
			const std::string name = ascii(row.name);
			switches += "\t\t<" + name + ">true</" + name + ">\n";
		}
		std::string resources;
		// Keeps the order of sample_lists(). Each element is named after the list and holds the
		// path under which its text is expected.
		for (const auto &sample : sample_lists())
		{
			resources += "\t\t<" + sample.list + ">" + sample.file_name + "</" + sample.list +
				">\n";
		}
		return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n\t<archives>" + archives +
			"</archives>\n\t<opengl_extensions>\n" + switches + "\t</opengl_extensions>\n" +
			"\t<quality>" + quality + "</quality>\n\t<resources>\n" + resources +
			"\t</resources>\n</config>\n";
	}

	// Position and normal share buffer 0: three floats take 12 bytes, so the normal starts at
	// offset 12. The texture coordinates start again at offset 0 because they lie in buffer 1.
	std::string sample_vertex_format()
	{
		return "<format><vertex_element><semantic>position</semantic><type>float3</type>"
			   "<offset>0</offset><buffer>0</buffer></vertex_element><vertex_element><semantic>"
			   "normal</semantic><type>float3</type><offset>12</offset><buffer>0</buffer>"
			   "</vertex_element><vertex_element><semantic>texture_coordinate_0</semantic><type>"
			   "float2</type><offset>0</offset><buffer>1</buffer></vertex_element></format>";
	}
}
