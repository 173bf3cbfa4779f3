#include "world_fixture.hpp"
#include "world_test_support.hpp"

#include "loamwick/scene/object_renderer.hpp"
#include "loamwick/world/map_loader.hpp"
#include "loamwick/world/terrain_builder.hpp"

#include <GL/glu.h>
#include <gtest/gtest.h>

using namespace loamwick;

namespace
{
	/// The three world loads of the viewer on a small world of its own, drawn from above into
	/// the 64 × 64 frame buffer.
	class WorldDrawGlTest : public test::WorldTest
	{
	protected:
		void SetUp() override
		{
			WorldTest::SetUp();
			add_mesh("3dobjects/structures/wall1.q3d", test::make_floor());
			add_mesh("meshes/rock.q3d", test::make_plate("stone", -1, -1, 1, 1, 0.5f));
			add_white_material(L"water");
			add_white_material(L"meshes/stone");
			add_white_material(L"terrain");

			formats::MapFile map;
			map.width = 4;
			map.height = 4;
			map.tiles.assign(16, 0);
			for (int i = 0; i < 10; ++i)
			{
				map.objects.push_back({"./meshes/rock.q3d", {1.0f + i, 6.0f, 0.0f}, {0, 0, 0}});
			}
			map.lights = {{{6, 6, 5}, {1, 1, 1}}};
			write_map("maps/startmap.gvx", map);

			formats::RgbaImage height_map(65, 65);
			dir.write("terrain/map.dds",
				formats::make_dds(formats::DdsPixelFormat::a8l8(), {height_map}).bytes());
			scene->set_projection(45.0f, 64.0f, 64.0f, 1.0f, 1000.0f);
		}

		/// Looks straight down on (x, y) from the height and draws one frame; returns the draw
		/// calls of the frame.
		std::uint64_t draw_from_above(float x, float y, float height)
		{
			scene->set_daylight(true);
			glMatrixMode(GL_MODELVIEW);
			glLoadIdentity();
			gluLookAt(x, y, height, x, y, 0, 0, 1, 0);
			ObjectRenderer::get().reset_counters();
			scene->draw(true);
			return ObjectRenderer::get().get_counters().draw_calls;
		}

		/// Share of the frame's pixels that something white covers.
		static double white_share()
		{
			const auto pixels = test::GlContext::get().read_pixels();
			std::size_t white = 0;
			for (std::size_t i = 0; i < pixels.size(); i += 4)
			{
				white += pixels[i] > 200 && pixels[i + 1] > 200 && pixels[i + 2] > 200;
			}
			return static_cast<double>(white) / static_cast<double>(pixels.size() / 4);
		}
	};
}

TEST_F(WorldDrawGlTest, TheMapDrawsEveryTileAndObject)
{
	MapLoader::load_map(*scene, L"maps/startmap.gvx", false);
	EXPECT_EQ(scene->get_objects().size(), 26u);
	// From 14 units up the 12 × 12 units of tiles fill the frame.
	EXPECT_EQ(draw_from_above(6, 6, 14), 26u);
	EXPECT_GT(white_share(), 0.9);
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WorldDrawGlTest, StaticInstancingDrawsTheSameWorldInTwoCalls)
{
	MapLoader::load_map(*scene, L"maps/startmap.gvx", false);
	draw_from_above(6, 6, 30);
	const auto before = test::GlContext::get().read_pixels();

	const test::LogMark log;
	MapLoader::load_map(*scene, L"maps/startmap.gvx", true);
	// The 16 water tiles share a material and a cell, and so do the 10 rocks.
	EXPECT_EQ(scene->get_objects().size(), 2u);
	EXPECT_EQ(draw_from_above(6, 6, 30), 2u);
	const auto after = test::GlContext::get().read_pixels();
	EXPECT_EQ(after, before);
	EXPECT_NE(log.added().find("Static instancing 16 meshs.\n"), std::string::npos) << log.added();
	EXPECT_NE(log.added().find("Static instancing 10 meshs.\n"), std::string::npos);
}

TEST_F(WorldDrawGlTest, TheHeightMapDrawsItsPatch)
{
	MapLoader::load_map(*scene, L"maps/startmap.gvx", false);
	TerrainBuilder::load_height_map(*scene, L"terrain/map.dds");
	EXPECT_EQ(scene->get_objects().size(), 1u);
	EXPECT_EQ(draw_from_above(32, 32, 100), 1u);
	EXPECT_GT(white_share(), 0.3);
	// Nothing of the map is left to draw outside the patch.
	EXPECT_EQ(draw_from_above(500, 500, 30), 0u);
}
