/*
 * Writes a complete set of scene data to a directory and gives the GL tests a known state, a
 * loaded scene and pixel access. SceneData creates configuration, textures, materials, meshes and
 * frame buffers that refer to each other by name, so a name changed in one place must change in
 * the others. SceneGlTest sets the GL state in SetUp(); load() then writes the data, has a new
 * scene read it and sets the projection. Colours are flat and unfiltered, so tests can compare
 * pixels exactly.
 */
#include "scene_fixture.hpp"

#include "formats/dds_writer.hpp"
#include "formats/q3d_writer.hpp"
#include "loamwick/core/encoding.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/scene/object_renderer.hpp"
#include "loamwick/scene/scene.hpp"

namespace loamwick::test
{
	namespace
	{
		// Content goes in as it is, without escaping. That is what lets calls nest, but plain text
		// passed here must not contain markup characters.
		std::string element(const std::string &name, const std::string &content)
		{
			return "<" + name + ">" + content + "</" + name + ">";
		}

		std::string config_xml(const SceneData::Options &options, const std::string &archive)
		{
			// Switches on each extension in the library's own table, so a new row there needs no
			// change here.
			std::string extensions;
			for (const auto &row : OpenglExtensionUtil::rows())
			{
				extensions += element(wstring_to_utf8(row.name), "true");
			}
			// One option raises the quality to medium and turns on shaders and reflections
			// together; shadows stay off either way.
			const bool r = options.reflections;
			return element("config",
				element("archives", element("dir", archive)) +
					element("opengl_extensions", extensions) +
					element("quality", element("material_quality", r ? "medium" : "low") +
							element("use_shaders", r ? "true" : "false") +
							element("use_reflections", r ? "true" : "false") +
							element("use_shadows", "false")) +
					element("resources", element("meshs", "meshs.xml") +
							element("textures", "textures.xml") +
							element("materials", "materials.xml") +
							element("shaders", "shaders.xml") +
							element("frame-buffers", "frame-buffers.xml")));
		}

		std::string dds_of(std::uint8_t r, std::uint8_t g, std::uint8_t b)
		{
			// A single opaque texel: whatever the texture coordinates are, sampling gives exactly
			// this colour.
			formats::RgbaImage image(1, 1);
			image.pixels = {r, g, b, 255};
			return formats::make_dds(formats::DdsPixelFormat::a8r8g8b8(), {image}).bytes();
		}

		std::string file_texture_xml(const std::string &name)
		{
			// The file name is the texture's name plus ".dds", the same rule by which the
			// constructor writes the images. Nearest filtering without mipmaps keeps the colours
			// exact.
			return element("file-texture",
				element("name", name) + element("file_name", name + ".dds") +
					element("formats", "RGBA8") + element("target", "2d_texture") +
					element("mag_filter", "nearest") + element("min_filter", "nearest") +
					element("mipmap_filter", "none") + element("anisotropic_filter", "1") +
					element("mipmap_count", "0") + element("wrap_s", "repeat") +
					element("wrap_t", "repeat"));
		}

		std::string render_texture_xml(const std::string &name)
		{
			return element("render-texture",
				element("name", name) + element("formats", "RGBA8") +
					element("mag_filter", "nearest") + element("min_filter", "nearest") +
					element("anisotropic_filter", "1") + element("wrap_s", "clamp_to_edge") +
					element("wrap_t", "clamp_to_edge"));
		}

		std::string material_xml(const std::string &name, const std::string &texture, bool lit)
		{
			// One and zero as factors make the source replace what is in the frame buffer, so a
			// drawn pixel shows the material alone.
			const std::string blend =
				"<blend><color_mode>add</color_mode><alpha_mode>add</alpha_mode>"
				"<source_color_function>one</source_color_function>"
				"<dest_color_function>zero</dest_color_function>"
				"<source_alpha_function>one</source_alpha_function>"
				"<dest_alpha_function>zero</dest_alpha_function><color>0 0 0 0</color></blend>";
			// With ambient and diffuse at 1 and no emission or specular, a lit surface shows light
			// times texture.
			const std::string surface =
				"<surface><emission>0 0 0 1</emission><ambient>1 1 1 1</ambient>"
				"<diffuse>1 1 1 1</diffuse><specular>0 0 0 1</specular>"
				"<shininess>0</shininess></surface>";
			// Only the low quality gets a simple material; medium and high are empty elements.
			const std::string simple = element("simple-material",
				element("texture_name", texture) + element("transparent", "false") +
					element("lightning", lit ? "true" : "false"));
			return element("compound-material",
				element("name", name) + blend + surface + element("reflection", "true") +
					element("shadow_caster", "true") +
					element("qualities", element("low", simple) + "<medium/><high/>"));
		}

		/// A 2 × 2 square at z = 0 facing +z, counter-clockwise seen from above, one sub-mesh
		/// per material.
		formats::Q3dFile quad_file(const std::vector<std::string> &materials)
		{
			formats::Q3dFile file;
			const Vec3 corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
			for (const auto &corner : corners)
			{
				formats::Q3dVertex vertex;
				vertex.position = corner;
				// Maps the corners from -1..1 to texture coordinates 0..1.
				vertex.u = (corner.x + 1) / 2;
				vertex.v = (corner.y + 1) / 2;
				file.vertices.push_back(vertex);
			}
			for (std::uint32_t i = 0; i < materials.size(); ++i)
			{
				// Two triangles over the same four corners for each material. Sub-mesh i starts at
				// index i * 6, so three materials give starts 0, 6 and 12 in 18 indices, and the
				// parts lie on top of each other.
				for (const std::uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u})
				{
					file.indices.push_back(index);
				}
				file.add_sub_mesh(materials[i], i * 6, 6);
			}
			return file;
		}

		std::string mesh_xml(const std::string &name, const std::string &file)
		{
			return element("mesh", element("name", name) + element("file_name", file));
		}
	}

	SceneData::SceneData() : SceneData(Options{})
	{
	}

	SceneData::SceneData(const Options &options) : dir("scene-data-")
	{
		// The directory names itself as the archive, so the files written below are found beside
		// the configuration.
		dir.write("config.xml", config_xml(options, dir.path().string()));

		std::string textures;
		const struct
		{
			const char *name;
			std::uint8_t r, g, b;
		} colours[] = {{"sky", 0, 0, 255}, {"red", 255, 0, 0}, {"green", 0, 255, 0},
			{"white", 255, 255, 255}, {"night", 20, 24, 40}};
		for (const auto &c : colours)
		{
			dir.write(std::string(c.name) + ".dds", dds_of(c.r, c.g, c.b));
			textures += file_texture_xml(c.name);
		}
		if (options.reflections)
		{
			// The frame buffer written further down refers to this texture by name, so both depend
			// on the same option.
			textures += render_texture_xml("reflection colour");
		}
		dir.write("textures.xml", element("textures", textures));

		// These names are the ones the quads' sub-meshes use. "lit" is the one material with
		// lighting, on white so that the light's own colour shows.
		std::string materials = material_xml("red", "red", false) +
			material_xml("green", "green", false) + material_xml("lit", "white", true);
		// The sky box materials are optional, so that scenes can also be loaded with either of
		// them missing.
		if (options.sky_box_material)
		{
			materials += material_xml("sky box", "sky", false);
		}
		if (options.night_sky_material)
		{
			materials += material_xml("sky box night", "night", false);
		}
		dir.write("materials.xml", element("materials", materials));

		formats::write_q3d_file(dir.path() / "red_quad.q3d", quad_file({"red"}));
		formats::write_q3d_file(dir.path() / "green_quad.q3d", quad_file({"green"}));
		formats::write_q3d_file(dir.path() / "lit_quad.q3d", quad_file({"lit"}));
		formats::write_q3d_file(dir.path() / "three_parts.q3d",
			quad_file({"red", "red", "red"}));
		// "lit quad" and "other lit quad" are two meshes that share one file.
		dir.write("meshs.xml",
			element("meshs", mesh_xml("red quad", "red_quad.q3d") +
					mesh_xml("green quad", "green_quad.q3d") +
					mesh_xml("lit quad", "lit_quad.q3d") +
					mesh_xml("other lit quad", "lit_quad.q3d") +
					mesh_xml("three parts", "three_parts.q3d")));

		dir.write("shaders.xml", element("shaders", ""));
		// Without reflections the list is written but empty. The 64 × 64 size is the one the
		// reflection test reads back.
		const std::string frame_buffer = options.reflections
			? element("framebuffer",
				  element("name", "reflection") + element("width", "64") +
					  element("height", "64") + "<depth_texture/>" +
					  element("color_textures", element("texture", "reflection colour")))
			: "";
		dir.write("frame-buffers.xml", element("frame-buffers", frame_buffer));
	}

	std::wstring SceneData::config_name() const
	{
		// Just the directory's own name and the file, not the full path: it has to be resolved
		// from the parent directory.
		return (dir.path().filename() / "config.xml").wstring();
	}

	void SceneGlTest::SetUp()
	{
		GlTest::SetUp();
		GlContext::get().bind_framebuffer(size, size);
		// The renderer is shared between tests, so it must not take a mesh from an earlier one for
		// bound.
		ObjectRenderer::get().release_mesh();
		glClearColor(0, 0, 0, 0);
		// GL state can outlast a test, so whatever the tests depend on is set here and not
		// assumed.
		glEnable(GL_DEPTH_TEST);
		glDepthFunc(GL_LESS);
		glEnable(GL_CULL_FACE);
		glCullFace(GL_BACK);
		glDisable(GL_LIGHTING);
		glDisable(GL_COLOR_MATERIAL);
		for (GLenum i = 0; i < 8; ++i)
		{
			glDisable(GL_LIGHT0 + i);
		}
		look_down_from(Vec3(0, 0, 10));
	}

	void SceneGlTest::TearDown()
	{
		// The scene goes before the base class tears down, so that its GL objects are released
		// first.
		scene.reset();
		GlTest::TearDown();
	}

	void SceneGlTest::load(const SceneData::Options &options)
	{
		// The old scene is destroyed before the data it was loaded from is replaced, which lets a
		// test call load() again.
		scene.reset();
		data = std::make_unique<SceneData>(options);
		scene = std::make_unique<Scene>();
		scene->load_configuration(data->config_name());
		scene->set_projection(60, size, size, 1, 2500);
	}

	void SceneGlTest::look_down_from(const Vec3 &eye)
	{
		// Without a rotation the view keeps GL's default direction, along -z with +y up. Only the
		// matrix is set; the scene takes it over when it updates its camera.
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		glTranslatef(-eye.x, -eye.y, -eye.z);
	}

	SceneGlTest::Pixel SceneGlTest::pixel(int x, int y)
	{
		Pixel result{};
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		// y counts from the bottom row, so a larger y lies towards +y in the downward view.
		glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, result.data());
		return result;
	}

	SceneGlTest::Pixel SceneGlTest::pixel_at(const std::vector<std::uint8_t> &pixels, int width,
		int x, int y)
	{
		// Four bytes a pixel, rows from the bottom: (54, 32) at width 64 is at (32 * 64 + 54) * 4
		// = 8408. The caller must keep x and y within the image.
		const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
		return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
	}

	Object::Transform translation(const Vec3 &t)
	{
		return scaled(1.0f, t);
	}

	Object::Transform scaled(float scale, const Vec3 &t)
	{
		// Three rows of four with the translation last in each; the scale applies before the
		// translation, so t is not scaled.
		return {scale, 0, 0, t.x, 0, scale, 0, t.y, 0, 0, scale, t.z};
	}
}
