#include "formats/q3d_writer.hpp"
#include "loamwick/core/encoding.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/scene/light.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/object_renderer.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/scene/sky_box.hpp"
#include "loamwick/shader/shader.hpp"
#include "loamwick/shader/shader_manager.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace loamwick;
using test::translation;

namespace
{
	/// The scene's renderer sets a shared fixed-function material up once for a run of
	/// sub-meshes; these cases hold it to drawing exactly what one set-up per draw call draws.
	class ObjectRunsTest : public test::SceneGlTest
	{
	protected:
		ObjectSharedPtr add_visible(const std::wstring &mesh, const Vec3 &at)
		{
			auto object = scene->add_object(mesh, translation(at));
			object->set_visible(true);
			return object;
		}

		const ObjectRenderer::Counters &draw_frame()
		{
			auto &renderer = ObjectRenderer::get();
			renderer.reset_counters();
			scene->draw(true);
			return renderer.get_counters();
		}

		/// The same frame with one set-up per draw call, as `draw_object` makes it.
		std::vector<std::uint8_t> draw_one_by_one()
		{
			auto &renderer = ObjectRenderer::get();
			glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
			glMatrixMode(GL_PROJECTION);
			gl::glLoadTransposeMatrixf(scene->get_projection().data());
			glMatrixMode(GL_MODELVIEW);
			gl::glLoadTransposeMatrixf(scene->get_view().data());
			glDisable(GL_LIGHTING);
			glDisable(GL_CULL_FACE);
			glDepthMask(GL_FALSE);
			renderer.draw_object(*scene->get_sky_box(), scene->get_shader_data(),
				RenderPassType::no_shadow_reciever);
			glDepthMask(GL_TRUE);
			glEnable(GL_CULL_FACE);
			// Lighting stays off after the sky box, as the scene leaves it.
			for (const auto &object : scene->get_visible_objects())
			{
				renderer.draw_object(*object, scene->get_shader_data(),
					RenderPassType::no_shadow_reciever);
			}
			return frame();
		}

		static std::vector<std::uint8_t> frame()
		{
			std::vector<std::uint8_t> pixels(size * size * 4);
			glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
			return pixels;
		}

		/// What every set-up undoes: no lighting, no texture on unit 0, the camera's matrix.
		static void expect_state_undone()
		{
			EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
			EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
			GLint unit = 0;
			glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
			EXPECT_EQ(unit, GL_TEXTURE0);
			EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
			GLint depth = 0;
			glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
			EXPECT_EQ(depth, 1);
		}
	};

	constexpr int centre = test::SceneGlTest::size / 2;
}

TEST_F(ObjectRunsTest, SharedLitMaterialIsSetUpOncePerRunAndDrawsTheSame)
{
	load();
	add_visible(L"lit quad", Vec3(-3, 0, 0));
	add_visible(L"lit quad", Vec3(3, 0, 0));
	add_visible(L"lit quad", Vec3(0, 3, 0));
	// Another mesh of the same material: the run goes on into it.
	add_visible(L"other lit quad", Vec3(3, 3, 0));
	// Unlit: lighting stays as it was before their set-up, so each is set up on its own, also
	// the three sub-meshes of one material.
	add_visible(L"red quad", Vec3(0, -3, 0));
	add_visible(L"three parts", Vec3(-3, -3, 0));
	scene->add_sun();
	scene->set_daylight(true);

	const auto &counters = draw_frame();
	EXPECT_EQ(counters.draw_calls, 9u) << "sky box, red quad, 4 lit quads, 3 parts";
	EXPECT_EQ(counters.material_setups, 6u) << "the lit quads of both meshes share one";
	EXPECT_EQ(counters.objects, 7u);
	EXPECT_EQ(counters.mesh_binds, 5u);
	expect_state_undone();
	const auto runs = frame();
	EXPECT_EQ(pixel(centre - 33, centre)[0], 255) << "the sun on a white quad";
	EXPECT_EQ(pixel(centre + 33, centre)[0], 255);
	EXPECT_EQ(pixel(centre, centre + 33)[1], 255);
	EXPECT_EQ(pixel(centre + 33, centre + 33)[0], 255) << "the other mesh";

	EXPECT_EQ(draw_one_by_one(), runs);
	expect_state_undone();
}

TEST_F(ObjectRunsTest, DifferentLightsStartANewRun)
{
	load();
	// From 100 above, the view spans ±57 units; the quads are 10 units wide.
	look_down_from(Vec3(0, 0, 100));
	for (const float x : {-40.0f, 35.0f, 45.0f})
	{
		scene->add_object(L"lit quad", test::scaled(5, Vec3(x, 0, 0)))->set_visible(true);
	}
	const auto lamp = scene->add_light();
	lamp->set_position(Vec4(-40, 0, 2, 1));
	lamp->set_diffuse(Vec4(4, 4, 4, 1));
	lamp->set_ambient(Vec4(0, 0, 0, 0));
	lamp->set_specular(Vec4(0, 0, 0, 0));
	scene->add_sun();
	scene->set_daylight(true);
	EXPECT_EQ(draw_frame().material_setups, 2u) << "the sky box, then the sun for all three";
	const auto day = frame();
	EXPECT_EQ(draw_one_by_one(), day);

	look_down_from(Vec3(0, 0, 100));
	scene->set_daylight(false);
	const auto &night = draw_frame();
	EXPECT_EQ(night.draw_calls, 4u);
	EXPECT_EQ(night.material_setups, 3u) << "the sky box, the lamp's quad, the two far ones";
	const auto lamp_lit = frame();
	const int left = static_cast<int>(centre - 40 * centre / 57.7f);
	const int right = static_cast<int>(centre + 40 * centre / 57.7f);
	EXPECT_GT(pixel(left, centre)[0], pixel(right, centre)[0]);
	EXPECT_EQ(draw_one_by_one(), lamp_lit);
	expect_state_undone();
}

namespace
{
	std::string element(const std::string &name, const std::string &content)
	{
		return "<" + name + ">" + content + "</" + name + ">";
	}

	std::string auto_parameter(const std::string &name, const std::string &type,
		const std::string &extra = "")
	{
		return element("auto_parameter",
			element("name", name) + element("auto_type", type) + extra);
	}

	std::string light_array(const std::string &name, const std::string &type)
	{
		return auto_parameter(name, type, element("array_size", "8"));
	}

	/// Per object: the transform and the lights; per material: the surface colours, the
	/// texture and the constant tint.
	std::string shaded_parameters(const std::string &texture, const std::string &tint,
		const std::string &surface_colour)
	{
		return element("parameters",
			auto_parameter("world", "world_matrix_triple_vec4") +
				light_array("light_position", "light_position_array") +
				light_array("light_diffuse", "derived_light_diffuse_color_array") +
				auto_parameter("scene_color", "derived_scene_color") + surface_colour +
				auto_parameter("diffuse_map", "texture_2d", element("texture", texture)) +
				element("constant_parameter",
					element("name", "tint") + element("type", "vec4") + element("values", tint)));
	}

	std::string shaded_material(const std::string &name, const std::string &parameters)
	{
		std::string passes;
		for (const char *pass :
			{"selection", "shadow_caster", "shadow_reciever", "no_shadow_reciever"})
		{
			passes += element(pass, element("shader", "shaded") + parameters);
		}
		return element("compound-material",
			element("name", name) +
				"<blend><color_mode>add</color_mode><alpha_mode>add</alpha_mode>"
				"<source_color_function>one</source_color_function>"
				"<dest_color_function>zero</dest_color_function>"
				"<source_alpha_function>one</source_alpha_function>"
				"<dest_alpha_function>zero</dest_alpha_function><color>0 0 0 0</color></blend>"
				"<surface><emission>0 0 0 1</emission><ambient>1 1 1 1</ambient>"
				"<diffuse>0.9 0.8 1 1</diffuse><specular>0 0 0 1</specular>"
				"<shininess>0</shininess></surface>" +
				element("reflection", "true") + element("shadow_caster", "true") +
				element("qualities",
					"<low/>" + element("medium", element("shader-material", passes)) + "<high/>"));
	}

	const char *const shaded_vertex = R"(#version 110
uniform vec4 world[3];
uniform vec4 light_position[8];
uniform vec4 light_diffuse[8];
uniform vec4 scene_color;
varying vec4 light;
varying vec2 uv;

void main()
{
	vec4 h = vec4(gl_Vertex.xyz, 1.0);
	vec3 p = vec3(dot(world[0], h), dot(world[1], h), dot(world[2], h));
	vec3 n = normalize(vec3(dot(world[0].xyz, gl_Normal), dot(world[1].xyz, gl_Normal),
		dot(world[2].xyz, gl_Normal)));
	vec4 sum = scene_color;
	for (int i = 0; i < 8; ++i)
	{
		vec3 l = light_position[i].xyz - p * light_position[i].w;
		float d = max(length(l), 0.0001);
		float a = light_position[i].w == 0.0 ? 1.0 : 1.0 / (1.0 + 0.01 * d * d);
		sum += light_diffuse[i] * max(dot(n, l / d), 0.0) * a;
	}
	light = sum;
	uv = gl_MultiTexCoord0.xy;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);
}
)";

	const char *const shaded_fragment = R"(#version 110
uniform sampler2D diffuse_map;
uniform vec4 tint;
uniform vec4 surface_colour;
varying vec4 light;
varying vec2 uv;

void main()
{
	vec3 texel = texture2D(diffuse_map, uv).rgb;
	gl_FragColor = vec4(texel * light.rgb * tint.rgb * surface_colour.rgb, 1.0);
}
)";

	/// Side by side along x, one sub-mesh of the named material each, together a 2 × 2 square
	/// at z = 0 facing +z.
	loamwick::formats::Q3dFile strips_file(const std::vector<std::string> &materials)
	{
		loamwick::formats::Q3dFile file;
		const float width = 2.0f / static_cast<float>(materials.size());
		for (std::uint32_t i = 0; i < materials.size(); ++i)
		{
			const float left = -1.0f + width * static_cast<float>(i);
			const auto first = static_cast<std::uint32_t>(file.vertices.size());
			for (const auto &corner : {Vec3(left, -1, 0), Vec3(left + width, -1, 0),
					 Vec3(left + width, 1, 0), Vec3(left, 1, 0)})
			{
				loamwick::formats::Q3dVertex vertex;
				vertex.position = corner;
				vertex.u = (corner.x + 1) / 2;
				vertex.v = (corner.y + 1) / 2;
				file.vertices.push_back(vertex);
			}
			for (const std::uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u})
			{
				file.indices.push_back(first + index);
			}
			file.add_sub_mesh(materials[i], i * 6, 6);
		}
		return file;
	}

	/// What a frame leaves behind: the fixed-function state every set-up undoes, the program
	/// and textures, and every value in the shader's uniforms.
	struct GlState
	{
		GLint program = 0;
		GLint active_texture = 0;
		std::array<GLint, 4> textures{};
		bool lighting = false;
		bool alpha_test = false;
		GLint modelview_depth = 0;
		std::vector<float> uniforms;

		bool operator==(const GlState &) const = default;
	};

	GlState read_state(const Shader &shader)
	{
		GlState state;
		glGetIntegerv(GL_CURRENT_PROGRAM, &state.program);
		glGetIntegerv(GL_ACTIVE_TEXTURE, &state.active_texture);
		for (GLenum unit = 0; unit < state.textures.size(); ++unit)
		{
			gl::glActiveTexture(GL_TEXTURE0 + unit);
			glGetIntegerv(GL_TEXTURE_BINDING_2D, &state.textures[unit]);
		}
		gl::glActiveTexture(static_cast<GLenum>(state.active_texture));
		state.lighting = glIsEnabled(GL_LIGHTING);
		state.alpha_test = glIsEnabled(GL_ALPHA_TEST);
		glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &state.modelview_depth);
		for (const auto &[name, uniform] : shader.get_uniforms())
		{
			for (GLint i = 0; i < uniform.size; ++i)
			{
				const auto index = uniform.size > 1 ? "[" + std::to_string(i) + "]" : "";
				const auto element_name = wstring_to_ascii(name) + index;
				const GLint location =
					gl::glGetUniformLocation(shader.get_program(), element_name.c_str());
				std::array<float, 16> values{};
				if (is_sampler(uniform.type))
				{
					GLint unit = 0;
					gl::glGetUniformiv(shader.get_program(), location, &unit);
					values[0] = static_cast<float>(unit);
				}
				else
				{
					gl::glGetUniformfv(shader.get_program(), location, values.data());
				}
				state.uniforms.insert(state.uniforms.end(), values.begin(), values.end());
			}
		}
		return state;
	}

	/// Shader materials keep their program, constants and textures across a run of draw calls
	/// and send only the values of each object's transform and lights: these cases hold that to
	/// the pictures and the state one full set-up per draw call leaves.
	///
	/// Materials (one shader "shaded"): "shaded white" (white texture, tint 1), "shaded red"
	/// (red texture, tint 0.5); "shaded twice" feeds its surface colour uniform first with a
	/// light's colour, then with the surface's, so the later, per-material value must win.
	/// Meshes: "shaded quad" (white), "shaded strips" (white, red, white side by side),
	/// "shaded twice quad".
	class ShaderRunsTest : public ObjectRunsTest
	{
	protected:
		void load_shaded()
		{
			scene.reset();
			data = std::make_unique<test::SceneData>(test::SceneData::Options{.reflections = true});
			const auto &dir = data->dir;
			const auto insert = [&dir](const std::string &file, const std::string &end,
									const std::string &content) {
				auto text = test::read_file(dir.path() / file);
				text.insert(text.rfind(end), content);
				dir.write(file, text);
			};
			// Medium quality with shaders, but no reflection pass: the frame is the main pass.
			auto config = test::read_file(dir.path() / "config.xml");
			const std::string reflections = "<use_reflections>true</use_reflections>";
			config.replace(config.find(reflections), reflections.size(),
				"<use_reflections>false</use_reflections>");
			dir.write("config.xml", config);

			dir.write("shaded.vert", shaded_vertex);
			dir.write("shaded.frag", shaded_fragment);
			dir.write("shaders.xml",
				element("shaders",
					element("shader",
						element("name", "shaded") +
							element("files",
								element("vertex_shader", "shaded.vert") +
									element("fragment_shader", "shaded.frag")) +
							"<parameters/>")));
			const auto surface_colour = auto_parameter("surface_colour", "surface_diffuse_color");
			insert("materials.xml", "</materials>",
				shaded_material("shaded white",
					shaded_parameters("white", "1 1 1 1", surface_colour)) +
					shaded_material("shaded red",
						shaded_parameters("red", "0.5 0.5 0.5 1", surface_colour)) +
					shaded_material("shaded twice",
						shaded_parameters("white", "1 1 1 1",
							auto_parameter("surface_colour", "light_diffuse_color",
								element("array_index", "0")) +
								surface_colour)));
			formats::write_q3d_file(dir.path() / "shaded_quad.q3d", strips_file({"shaded white"}));
			formats::write_q3d_file(dir.path() / "shaded_strips.q3d",
				strips_file({"shaded white", "shaded red", "shaded white"}));
			formats::write_q3d_file(dir.path() / "twice_quad.q3d", strips_file({"shaded twice"}));
			const auto mesh = [](const std::string &name, const std::string &file) {
				return element("mesh", element("name", name) + element("file_name", file));
			};
			insert("meshs.xml", "</meshs>",
				mesh("shaded quad", "shaded_quad.q3d") +
					mesh("shaded strips", "shaded_strips.q3d") +
					mesh("shaded twice quad", "twice_quad.q3d"));

			scene = std::make_unique<Scene>();
			scene->load_configuration(data->config_name());
			scene->set_projection(60, size, size, 1, 2500);
		}

		const Shader &shader() const
		{
			return *scene->get_resources().get_shader_manager()->get_shader(L"shaded");
		}

		/// Three quads of the mesh 10 units wide, seen from 100 above, with a lamp that reaches
		/// the left one only.
		void add_quads_and_lamp(const std::wstring &mesh)
		{
			look_down_from(Vec3(0, 0, 100));
			for (const float x : {-40.0f, 35.0f, 45.0f})
			{
				scene->add_object(mesh, test::scaled(5, Vec3(x, 0, 0)))->set_visible(true);
			}
			const auto lamp = scene->add_light();
			lamp->set_position(Vec4(-40, 0, 2, 1));
			lamp->set_diffuse(Vec4(4, 4, 4, 1));
			lamp->set_ambient(Vec4(0, 0, 0, 0));
			lamp->set_specular(Vec4(0, 0, 0, 0));
			scene->add_sun();
		}

		/// The frame drawn in runs against the same frame drawn one set-up per draw call, both
		/// pictures and what they leave behind.
		void expect_one_by_one_alike()
		{
			const auto runs = frame();
			const auto after_runs = read_state(shader());
			EXPECT_EQ(after_runs.program, 0);
			EXPECT_EQ(draw_one_by_one(), runs);
			EXPECT_EQ(read_state(shader()), after_runs);
			expect_state_undone();
		}

		static int column(float x) { return static_cast<int>(centre + x * centre / 57.7f); }
	};
}

TEST_F(ShaderRunsTest, SharedShaderMaterialKeepsItsProgramAcrossObjectsAndMeshes)
{
	load_shaded();
	add_visible(L"shaded quad", Vec3(-3, 0, 0));
	add_visible(L"shaded quad", Vec3(3, 0, 0));
	add_visible(L"shaded quad", Vec3(0, 3, 0));
	add_visible(L"shaded strips", Vec3(-3, -3, 0));
	add_visible(L"shaded strips", Vec3(3, -3, 0));
	scene->add_sun();
	scene->set_daylight(true);

	const auto &counters = draw_frame();
	EXPECT_EQ(counters.draw_calls, 10u) << "sky box, 3 quads, 2 × 3 strips";
	// Whichever mesh comes first, one run of white goes from the quads into the first strip
	// of the strips (or from the last strip into the quads); every change of material in the
	// strips starts a new one.
	EXPECT_EQ(counters.material_setups, 6u) << "sky box, white, red, white, red, white";
	const auto white = pixel(centre - 33, centre);
	EXPECT_GT(white[1], 0) << "a lit white quad";
	EXPECT_EQ(pixel(centre + 33, centre), white);
	const auto red_strip = pixel(centre - 33, centre - 33);
	EXPECT_GT(red_strip[0], 0);
	EXPECT_EQ(red_strip[1], 0);
	EXPECT_LT(red_strip[0], white[0]) << "the red material's tint";
	EXPECT_EQ(pixel(centre - 33 + 8, centre - 33), white) << "the strip after the red one";
	expect_one_by_one_alike();
}

TEST_F(ShaderRunsTest, ObjectsWithOtherLightsStayInTheRun)
{
	load_shaded();
	add_quads_and_lamp(L"shaded quad");
	scene->set_daylight(true);
	EXPECT_EQ(draw_frame().material_setups, 2u) << "the sky box, then all three";
	expect_one_by_one_alike();

	look_down_from(Vec3(0, 0, 100));
	scene->set_daylight(false);
	const auto &night = draw_frame();
	EXPECT_EQ(night.draw_calls, 4u);
	EXPECT_EQ(night.material_setups, 2u) << "only the lights differ";
	EXPECT_GT(pixel(column(-40), centre)[0], pixel(column(40), centre)[0] + 20);
	expect_one_by_one_alike();
}

TEST_F(ShaderRunsTest, UniformFedTwiceIsSetUpForEveryDrawCall)
{
	load_shaded();
	add_quads_and_lamp(L"shaded twice quad");
	scene->set_daylight(false);
	const auto &counters = draw_frame();
	EXPECT_EQ(counters.draw_calls, 4u);
	// Sent again, the lamp's colour would stand in the surface colour's place.
	EXPECT_EQ(counters.material_setups, 4u);
	expect_one_by_one_alike();
}
