/*
 * Draws a small lit world from above and compares the brightness of single pixels by day and by
 * night. The parameter selects a map or a terrain, buffer objects or client memory, and
 * fixed-function or shader lighting; the expectations are the same for the three kinds of terrain
 * and for the two kinds of map. SetUp prepares the material and the world files, load brings one
 * of the worlds into the scene, and brightness_at draws a frame and reads its middle pixel.
 * Materials are registered under the name the world uses, so they must exist before load.
 */
#include "world_fixture.hpp"
#include "world_test_support.hpp"

#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/material_surface.hpp"
#include "loamwick/shader/parameters.hpp"
#include "loamwick/shader/shader.hpp"
#include "loamwick/shader/shader_manager.hpp"
#include "loamwick/shader/shader_material.hpp"
#include "loamwick/world/map_loader.hpp"
#include "loamwick/world/terrain_builder.hpp"

#include <GL/glu.h>
#include <gtest/gtest.h>

using namespace loamwick;

namespace
{
	/// Sums the scene's ambient and every light in its slots, for the map's floor tiles and for
	/// the three terrain builds (a packed patch carries its height scale in the colour's z).
	const char *const lit_vertex = R"(#version 110
attribute vec4 terrain;
uniform vec4 world[3];
uniform vec4 light_position[8];
uniform vec4 light_diffuse[8];
uniform vec4 scene_color;
varying vec4 light;

void main()
{
	vec3 p = gl_Vertex.xyz;
	vec3 n = gl_Normal;
	if (gl_Color.z > 1.5)
	{
		p = vec3(gl_Vertex.xy, terrain.x * gl_Color.z);
		vec2 nxy = terrain.yz * 2.0 - 1.0;
		n = vec3(nxy, sqrt(max(1.0 - dot(nxy, nxy), 0.0)));
	}
	vec4 h = vec4(p, 1.0);
	vec3 w = vec3(dot(world[0], h), dot(world[1], h), dot(world[2], h));
	vec3 wn = normalize(vec3(dot(world[0].xyz, n), dot(world[1].xyz, n), dot(world[2].xyz, n)));
	vec4 sum = scene_color;
	for (int i = 0; i < 8; ++i)
	{
		vec3 l = light_position[i].xyz - w * light_position[i].w;
		float d = max(length(l), 0.0001);
		float a = light_position[i].w == 0.0 ? 1.0 : 1.0 / (1.0 + 0.5 * d * d);
		sum += light_diffuse[i] * max(dot(wn, l / d), 0.0) * a;
	}
	light = sum;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(w, 1.0);
}
)";

	const char *const lit_fragment = R"(#version 110
varying vec4 light;

void main()
{
	gl_FragColor = vec4(light.rgb, 1.0);
}
)";

	// Selects the loader in load, the name of the lit material and the points the test looks at.
	enum class World
	{
		map,
		terrain
	};

	// One way of drawing one world. The shader cases also switch buffer objects on.
	struct DaylightCase
	{
		const char *name;
		World world;
		bool buffer_objects;
		bool shaders;
	};

	/// The day light (the sun) and the night lights (the map's lamps) on a map of one row of 16
	/// water tiles with a lamp over the first, and on a flat terrain of two patches. Surfaces
	/// reflect half the light, so that the sun does not saturate the picture.
	class DaylightGlTest : public test::WorldTest, public testing::WithParamInterface<DaylightCase>
	{
	protected:
		// The base class goes first because it provides the scene and the folder used here.
		// Quality settings come before the materials, and these before the test loads a world.
		// Both worlds' files are written in every case; load picks one.
		void SetUp() override
		{
			WorldTest::SetUp();
			const DaylightCase &c = GetParam();
			auto &settings = scene->get_resources().get_quality_settings();
			if (c.buffer_objects)
			{
				allow_buffer_objects();
			}
			if (c.shaders)
			{
				settings.set_material_quality(MaterialQualityType::high);
				settings.set_use_shaders(true);
			}
			const std::wstring material = c.world == World::map ? L"water" : L"terrain";
			if (c.shaders)
			{
				add_lit_shader_material(material);
			}
			else
			{
				add_lit_material(material);
			}

			add_mesh("3dobjects/structures/wall1.q3d", test::make_floor());
			formats::MapFile map;
			map.width = 16;
			map.height = 1;
			map.tiles.assign(16, 0);
			// The lamp hangs at height 2 over (1.5, 1.5), the point the test looks at as near.
			map.lights = {{{1.5f, 1.5f, 2}, {1, 1, 1}}};
			write_map("maps/row.gvx", map);
			// Patches of 64 cells share their border samples: 2 * 64 + 1 = 129 columns and 64 + 1
			// = 65 rows give two patches side by side.
			formats::RgbaImage flat(129, 65);
			dir.write("terrain/map.dds", formats::make_dds(formats::DdsPixelFormat::a8l8(), {flat}).bytes());
			// The picture is 64 by 64, which the pixel index in brightness_at relies on.
			scene->set_projection(45.0f, 64.0f, 64.0f, 1.0f, 1000.0f);
		}

		// Black emission and specular leave only ambient and diffuse light. The scene's ambient
		// 0.2 then gives 0.2 * 0.5 * 255 = 25.5, which ambient_only rounds up, and every light
		// adds at most half its colour.
		static MaterialSurface half_surface()
		{
			MaterialSurface surface;
			surface.set_emission(Vec4(0, 0, 0, 1));
			surface.set_ambient(Vec4(0.5f, 0.5f, 0.5f, 1));
			surface.set_diffuse(Vec4(0.5f, 0.5f, 0.5f, 1));
			surface.set_specular(Vec4(0, 0, 0, 1));
			return surface;
		}

		// The white material is fetched back by name and changed in place; without lighting
		// switched on, day and night would look alike.
		void add_lit_material(const std::wstring &name)
		{
			add_white_material(name);
			const auto material = std::dynamic_pointer_cast<SimpleMaterial>(
				scene->get_resources().get_material_manager()->get_material(name));
			material->set_lightning(true);
			material->set_surface(half_surface());
		}

		// The parameter names must equal the uniforms in the vertex shader, and the count 8 its
		// array sizes and loop. The sources are written before the shader is told their names.
		void add_lit_shader_material(const std::wstring &name)
		{
			dir.write("lit.vert", lit_vertex);
			dir.write("lit.frag", lit_fragment);
			auto &resources = scene->get_resources();
			const auto shader = resources.get_shader_manager()->create_shader(L"lit");
			shader->set_vertex_shaders({L"lit.vert"});
			shader->set_fragment_shaders({L"lit.frag"});
			Parameters parameters;
			parameters.add_auto_parameter(L"world", AutoParameterType::world_matrix_triple_vec4);
			parameters.add_auto_parameter(L"light_position", AutoParameterType::light_position_array, 8);
			parameters.add_auto_parameter(L"light_diffuse",
				AutoParameterType::derived_light_diffuse_color_array, 8);
			parameters.add_auto_parameter(L"scene_color", AutoParameterType::derived_scene_color);
			const auto material = resources.get_material_manager()->create_shader_material(name);
			// The same program serves all four passes, so the lighting does not depend on which of
			// them the scene draws the surface in.
			for (const auto pass : {RenderPassType::selection, RenderPassType::shadow_caster,
					 RenderPassType::shadow_reciever, RenderPassType::no_shadow_reciever})
			{
				material->set_pass(pass, L"lit", parameters);
			}
			material->set_surface(half_surface());
		}

		void load()
		{
			if (GetParam().world == World::map)
			{
				MapLoader::load_map(*scene, L"maps/row.gvx", false);
			}
			else
			{
				TerrainBuilder::load_height_map(*scene, L"terrain/map.dds");
			}
		}

		/// Red of the pixel in the middle of the view from 5 above the point.
		int brightness_at(float x, float y)
		{
			glMatrixMode(GL_MODELVIEW);
			glLoadIdentity();
			gluLookAt(x, y, 5, x, y, 0, 0, 1, 0);
			scene->draw(true);
			const auto pixels = test::GlContext::get().read_pixels();
			// Row 32, column 32 of a picture 64 pixels wide with four bytes each; the first byte
			// is red.
			return pixels[(32 * 64 + 32) * 4];
		}
	};

	/// Scene ambient 0.2 on an ambient surface of 0.5.
	constexpr int ambient_only = 26;
}

TEST_P(DaylightGlTest, TheSunLightsOnlyByDayAndTheLampsOnlyAtNight)
{
	load();
	// Under the lamp, and beyond its reach (on the terrain: on each patch).
	const bool map = GetParam().world == World::map;
	// The terrain points are the middles of its two patches. On the map the far point is 42 units
	// from the lamp, where the shader's falloff 1 / (1 + 0.5 * d * d) is below 1 / 880 and adds
	// less than one colour step.
	const float near_x = map ? 1.5f : 32.0f;
	const float far_x = map ? 43.5f : 96.0f;
	const float y = map ? 1.5f : 32.0f;

	scene->set_daylight(true);
	const int day_near = brightness_at(near_x, y);
	const int day_far = brightness_at(far_x, y);
	scene->set_daylight(false);
	const int night_near = brightness_at(near_x, y);
	const int night_far = brightness_at(far_x, y);
	// Back to day after the night frames: the last check fails if the switch leaves anything of
	// the night behind.
	scene->set_daylight(true);
	const int day_again = brightness_at(far_x, y);

	EXPECT_GT(day_far, ambient_only + 80) << "the sun";
	// Flat ground under a distant sun is equally bright everywhere, so any difference would come
	// from the lamp.
	EXPECT_EQ(day_near, day_far) << "by day a lamp lights nothing";
	EXPECT_NEAR(night_far, ambient_only, 2) << "at night the sun lights nothing";
	if (map)
	{
		EXPECT_GT(night_near, ambient_only + 10) << "the lamp";
	}
	else
	{
		// Only the map file carries a lamp, so both patches must show the same ambient light.
		EXPECT_EQ(night_near, night_far);
	}
	EXPECT_EQ(day_again, day_far);
}

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Worlds, DaylightGlTest,
	testing::Values(DaylightCase{"MapFixedFunction", World::map, true, false},
		DaylightCase{"MapShaders", World::map, true, true},
		DaylightCase{"TerrainInClientMemory", World::terrain, false, false},
		DaylightCase{"TerrainFixedFunction", World::terrain, true, false},
		DaylightCase{"TerrainShaders", World::terrain, true, true}),
	[](const testing::TestParamInfo<DaylightCase> &info) { return std::string(info.param.name); });
