/*
 * Turns lists of demo resources into the XML documents of a configuration and returns each as one
 * string; nothing here touches the disk. Each list builder makes its own XmlText, opens a root
 * element, writes the entries in the order given, closes the root and returns the text. XmlText
 * only appends and counts the nesting depth, so its callers have to pair opens and closes. Element
 * names go in as they are, while the content of leaves is escaped. config_xml ties the set
 * together by naming the other five documents.
 */
#include "formats/demo_resources.hpp"

#include <sstream>

namespace loamwick::formats::demo
{
	namespace
	{
		// Replaces the three characters that matter as markup in element content. Quotes stay as
		// they are, so the result does not suit attribute values. Going through the input one
		// character at a time means an ampersand written as part of an entity is not escaped
		// again.
		std::string escaped(const std::string &text)
		{
			std::string out;
			for (const char c : text)
			{
				switch (c)
				{
				case '&': out += "&amp;"; break;
				case '<': out += "&lt;"; break;
				case '>': out += "&gt;"; break;
				default: out += c;
				}
			}
			return out;
		}

		// Default stream formatting keeps six significant digits and drops trailing zeros: 1.0f
		// becomes 1 and 0.1f becomes 0.1, where std::to_string would give 1.000000.
		std::string number(float value)
		{
			std::ostringstream out;
			out << value;
			return out.str();
		}

		const char *boolean(bool value)
		{
			return value ? "true" : "false";
		}
	}

	XmlText::XmlText() : text("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") {}

	// depth must not be negative here: the cast would make it a huge count, and append would throw
	// std::length_error.
	void XmlText::indent()
	{
		text.append(static_cast<std::size_t>(depth), '\t');
	}

	XmlText &XmlText::open(const std::string &name)
	{
		indent();
		text += "<" + name + ">\n";
		++depth;
		return *this;
	}

	XmlText &XmlText::close(const std::string &name)
	{
		// The depth drops before indenting, so the closing tag lines up with its opening one: an
		// element opened behind one tab leaves the depth at 2, and closing takes it back to 1.
		--depth;
		indent();
		text += "</" + name + ">\n";
		return *this;
	}

	XmlText &XmlText::leaf(const std::string &name, const std::string &content)
	{
		indent();
		text += "<" + name + ">" + escaped(content) + "</" + name + ">\n";
		return *this;
	}

	XmlText &XmlText::empty(const std::string &name)
	{
		indent();
		text += "<" + name + "/>\n";
		return *this;
	}

	ParameterEntry ParameterEntry::automatic_value(std::string name, std::string auto_type)
	{
		// The initialisers follow the order of the fields: automatic, name, type, extra_element,
		// extra, values. The last five are strings, so reordering the fields would still compile
		// and mix them up.
		return {true, std::move(name), std::move(auto_type), {}, {}, {}};
	}

	ParameterEntry ParameterEntry::automatic_array(std::string name, std::string auto_type,
		unsigned size)
	{
		return {true, std::move(name), std::move(auto_type), "array_size", std::to_string(size), {}};
	}

	ParameterEntry ParameterEntry::automatic_light(std::string name, std::string auto_type,
		unsigned index)
	{
		return {true, std::move(name), std::move(auto_type), "array_index", std::to_string(index), {}};
	}

	ParameterEntry ParameterEntry::automatic_texture(std::string name, std::string auto_type,
		std::string texture)
	{
		return {true, std::move(name), std::move(auto_type), "texture", std::move(texture), {}};
	}

	// With automatic false, write_parameters takes its constant branch, which reads values and
	// ignores the two extra fields.
	ParameterEntry ParameterEntry::constant(std::string name, std::string type, std::string values)
	{
		return {false, std::move(name), std::move(type), {}, {}, std::move(values)};
	}

	SubMaterialEntry SubMaterialEntry::simple(std::string texture, bool transparent, bool lightning)
	{
		SubMaterialEntry entry;
		entry.kind = Kind::simple;
		entry.texture = std::move(texture);
		entry.transparent = transparent;
		entry.lightning = lightning;
		return entry;
	}

	SubMaterialEntry SubMaterialEntry::complex(std::string first, std::string second)
	{
		SubMaterialEntry entry;
		entry.kind = Kind::complex;
		entry.texture = std::move(first);
		entry.second_texture = std::move(second);
		return entry;
	}

	// other_passes starts empty, so all four passes use this shader and these parameters until the
	// caller adds entries to the map.
	SubMaterialEntry SubMaterialEntry::shader_pass(std::string shader,
		std::vector<ParameterEntry> parameters)
	{
		SubMaterialEntry entry;
		entry.kind = Kind::shader;
		entry.shader = std::move(shader);
		entry.parameters = std::move(parameters);
		return entry;
	}

	std::string meshs_xml(const std::vector<std::string> &mesh_names)
	{
		XmlText xml;
		xml.open("meshs");
		for (const auto &name : mesh_names)
		{
			xml.open("mesh").leaf("name", name).leaf("file_name", name).close("mesh");
		}
		xml.close("meshs");
		return xml.str();
	}

	std::string textures_xml(const std::vector<TextureEntry> &textures,
		const std::vector<RenderTextureEntry> &render_textures)
	{
		XmlText xml;
		xml.open("textures");
		for (const auto &t : textures)
		{
			xml.open("file-texture")
				.leaf("name", t.name)
				.leaf("file_name", t.file_name)
				.leaf("formats", t.format)
				.leaf("target", t.target)
				.leaf("mag_filter", "linear")
				.leaf("min_filter", "linear")
				.leaf("mipmap_filter", t.mipmap_filter)
				.leaf("anisotropic_filter", number(t.anisotropy))
				.leaf("mipmap_count", "9999")
				.leaf("wrap_s", t.wrap)
				.leaf("wrap_t", t.wrap)
				.close("file-texture");
		}
		for (const auto &t : render_textures)
		{
			xml.open("render-texture")
				.leaf("name", t.name)
				.leaf("formats", t.format)
				.leaf("mag_filter", "linear")
				.leaf("min_filter", "linear")
				.leaf("anisotropic_filter", "1")
				.leaf("wrap_s", "clamp_to_edge")
				.leaf("wrap_t", "clamp_to_edge")
				.close("render-texture");
		}
		xml.close("textures");
		return xml.str();
	}

	std::string shaders_xml(const std::vector<ShaderEntry> &shaders)
	{
		XmlText xml;
		xml.open("shaders");
		for (const auto &s : shaders)
		{
			xml.open("shader").leaf("name", s.name).open("files");
			xml.leaf("vertex_shader", s.vertex_file).leaf("fragment_shader", s.fragment_file);
			// The shader's own parameter list is left empty; write_parameters puts the values into
			// the material passes instead.
			xml.close("files").empty("parameters").close("shader");
		}
		xml.close("shaders");
		return xml.str();
	}

	namespace
	{
		void write_parameters(XmlText &xml, const std::vector<ParameterEntry> &parameters)
		{
			if (parameters.empty())
			{
				xml.empty("parameters");
				return;
			}
			xml.open("parameters");
			for (const auto &p : parameters)
			{
				if (p.automatic)
				{
					xml.open("auto_parameter").leaf("name", p.name).leaf("auto_type", p.type);
					// extra_element is itself the name of the element, so it must be skipped when
					// empty or the tag would have no name.
					if (!p.extra_element.empty())
					{
						xml.leaf(p.extra_element, p.extra);
					}
					xml.close("auto_parameter");
				}
				else
				{
					xml.open("constant_parameter")
						.leaf("name", p.name)
						.leaf("type", p.type)
						.leaf("values", p.values)
						.close("constant_parameter");
				}
			}
			xml.close("parameters");
		}

		// Writes one quality level of a material, with the quality as the element name. A level of
		// kind none still gets an empty element, so a material lists all three levels.
		void write_sub_material(XmlText &xml, const std::string &quality, const SubMaterialEntry &m)
		{
			using Kind = SubMaterialEntry::Kind;
			if (m.kind == Kind::none)
			{
				xml.empty(quality);
				return;
			}
			xml.open(quality);
			switch (m.kind)
			{
			case Kind::simple:
				xml.open("simple-material")
					.leaf("texture_name", m.texture)
					.leaf("transparent", boolean(m.transparent))
					.leaf("lightning", boolean(m.lightning))
					.close("simple-material");
				break;
			case Kind::complex:
				xml.open("complex-material")
					.leaf("first_texture_name", m.texture)
					.leaf("second_texture_name", m.second_texture)
					.leaf("transparent", boolean(m.transparent))
					.leaf("lightning", boolean(m.lightning))
					.close("complex-material");
				break;
			// Only Kind::shader gets here, since none has returned above; a kind added later would
			// also be written as a shader unless it gets its own case.
			default:
				xml.open("shader-material");
				// Every pass needs a shader; the scene draws only the last one.
				for (const char *pass : {"selection", "shadow_caster", "shadow_reciever", "no_shadow_reciever"})
				{
					// An entry replaces both the shader and the parameters of its pass; nothing is
					// merged. With only shadow_caster in the map, that pass takes its own and the
					// other three take the material's. Keys have to match the names in the list
					// letter for letter, as others are not looked up.
					const auto other = m.other_passes.find(pass);
					const bool own = other == m.other_passes.end();
					xml.open(pass).leaf("shader", own ? m.shader : other->second.shader);
					write_parameters(xml, own ? m.parameters : other->second.parameters);
					xml.close(pass);
				}
				xml.close("shader-material");
			}
			xml.close(quality);
		}
	}

	std::string materials_xml(const std::vector<MaterialEntry> &materials)
	{
		XmlText xml;
		xml.open("materials");
		for (const auto &m : materials)
		{
			xml.open("compound-material").leaf("name", m.name);
			// Source times one plus destination times zero: the drawn colour replaces what was
			// there, the same for each material.
			xml.open("blend")
				.leaf("color_mode", "add")
				.leaf("alpha_mode", "add")
				.leaf("source_color_function", "one")
				.leaf("dest_color_function", "zero")
				.leaf("source_alpha_function", "one")
				.leaf("dest_alpha_function", "zero")
				.leaf("color", "0 0 0 0")
				.close("blend");
			xml.open("surface")
				.leaf("emission", m.surface.emission)
				.leaf("ambient", m.surface.ambient)
				.leaf("diffuse", m.surface.diffuse)
				.leaf("specular", m.surface.specular)
				.leaf("shininess", number(m.surface.shininess))
				.close("surface");
			xml.leaf("reflection", "true").leaf("shadow_caster", boolean(m.shadow_caster)).open("qualities");
			write_sub_material(xml, "low", m.low);
			write_sub_material(xml, "medium", m.medium);
			write_sub_material(xml, "high", m.high);
			xml.close("qualities").close("compound-material");
		}
		xml.close("materials");
		return xml.str();
	}

	std::string frame_buffers_xml(const std::vector<FrameBufferEntry> &frame_buffers)
	{
		XmlText xml;
		xml.open("frame-buffers");
		for (const auto &f : frame_buffers)
		{
			xml.open("framebuffer")
				.leaf("name", f.name)
				.leaf("width", std::to_string(f.width))
				.leaf("height", std::to_string(f.height));
			if (f.depth_texture.empty())
			{
				xml.empty("depth_texture");
			}
			else
			{
				xml.open("depth_texture").leaf("texture", f.depth_texture).close("depth_texture");
			}
			if (f.colour_textures.empty())
			{
				xml.empty("color_textures");
			}
			else
			{
				xml.open("color_textures");
				for (const auto &t : f.colour_textures)
				{
					xml.leaf("texture", t);
				}
				xml.close("color_textures");
			}
			xml.close("framebuffer");
		}
		xml.close("frame-buffers");
		return xml.str();
	}

	// Built on the first call and kept for the life of the program, so the returned reference
	// stays valid.
	const std::vector<std::string> &extension_names()
	{
		static const std::vector<std::string> names = {"GL_EXT_abgr", "GL_ARB_texture_float",
			"GL_EXT_framebuffer_object", "GL_EXT_framebuffer_blit",
			"GL_EXT_framebuffer_multisample", "GL_EXT_packed_depth_stencil",
			"GL_EXT_texture_compression_latc", "GL_EXT_texture_compression_s3tc",
			"GL_EXT_texture_filter_anisotropic", "GL_ATI_texture_compression_3dc",
			"GL_EXT_blend_color", "GL_EXT_blend_func_separate", "GL_EXT_blend_minmax",
			"GL_NV_blend_square", "GL_EXT_blend_subtract", "GL_SGIS_generate_mipmap",
			"GL_ARB_point_parameters", "GL_EXT_secondary_color", "GL_ARB_shadows",
			"GL_EXT_stencil_wrap", "GL_ARB_texture_env_crossbar", "GL_EXT_texture_lod_bias",
			"GL_ARB_texture_mirrored_repeat", "GL_ARB_occlusion_query",
			"GL_ARB_vertex_buffer_object", "GL_ARB_texture_non_power_of_two"};
		return names;
	}

	std::string config_xml(const std::vector<std::pair<std::string, std::string>> &archives,
		const QualityEntry &quality)
	{
		XmlText xml;
		xml.open("config").open("archives");
		for (const auto &[type, path] : archives)
		{
			// The type becomes the element name unescaped, so it has to be a valid one; the path
			// is escaped. The pairs sit in a vector, so a type may occur more than once.
			xml.leaf(type, path);
		}
		xml.close("archives").open("opengl_extensions");
		for (const auto &name : extension_names())
		{
			xml.leaf(name, "true");
		}
		xml.close("opengl_extensions").open("quality");
		xml.leaf("material_quality", quality.material_quality)
			.leaf("use_shaders", boolean(quality.use_shaders))
			.leaf("use_reflections", boolean(quality.use_reflections))
			.leaf("use_shadows", boolean(quality.use_shadows));
		xml.close("quality").open("resources");
		// These names are fixed, so the texts from the other builders have to be stored under them
		// for the configuration to point at them.
		xml.leaf("meshs", "meshs.xml")
			.leaf("textures", "textures.xml")
			.leaf("materials", "materials.xml")
			.leaf("shaders", "shaders.xml")
			.leaf("frame-buffers", "frame-buffers.xml");
		xml.close("resources").close("config");
		return xml.str();
	}
}
