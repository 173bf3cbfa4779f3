#include "world_fixture.hpp"
#include "world_test_support.hpp"

#include "loamwick/scene/object_renderer.hpp"
#include "loamwick/spatial/abstract_rstar_tree.hpp"
#include "loamwick/world/map_loader.hpp"
#include "loamwick/world/terrain_builder.hpp"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <functional>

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

TEST_F(WorldDrawGlTest, StaticInstancingDrawsOnlyThePartsInViewAndTheSamePicture)
{
	const struct
	{
		const char *name;
		float x, y, height;
		/// Of the 16 tiles and 10 rocks, two each.
		std::uint64_t triangles;
	} cases[] = {
		{"all of it", 6, 6, 30, 16 * 2 + 10 * 2},
		{"one corner tile", 1.5f, 1.5f, 1.5f, 2},
		{"two tiles and four rocks", 4.5f, 6, 2, 2 * 2 + 4 * 2},
		{"beside the world", 40, 40, 5, 0},
	};
	for (const auto &c : cases)
	{
		MapLoader::load_map(*scene, L"maps/startmap.gvx", false);
		draw_from_above(c.x, c.y, c.height);
		const auto whole = test::GlContext::get().read_pixels();
		MapLoader::load_map(*scene, L"maps/startmap.gvx", true);
		draw_from_above(c.x, c.y, c.height);
		const auto &counters = ObjectRenderer::get().get_counters();
		EXPECT_EQ(test::GlContext::get().read_pixels(), whole) << c.name;
		EXPECT_EQ(counters.indices / 3, c.triangles) << c.name;
		EXPECT_LE(counters.draw_calls, 2u) << c.name;
	}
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

TEST_F(WorldDrawGlTest, AWorldWithoutObjectsReplacesTheOneOnScreen)
{
	formats::MapFile empty;
	write_map("maps/empty.gvx", empty);
	formats::RgbaImage small(40, 40);
	dir.write("terrain/small.dds", formats::make_dds(formats::DdsPixelFormat::a8l8(), {small}).bytes());
	const struct
	{
		const char *name;
		std::function<void()> load;
	} cases[] = {
		{"empty map", [&] { MapLoader::load_map(*scene, L"maps/empty.gvx", false); }},
		{"empty map, static instancing", [&] { MapLoader::load_map(*scene, L"maps/empty.gvx", true); }},
		{"height map without a patch", [&] { TerrainBuilder::load_height_map(*scene, L"terrain/small.dds"); }},
	};
	for (const auto &c : cases)
	{
		MapLoader::load_map(*scene, L"maps/startmap.gvx", false);
		ASSERT_EQ(draw_from_above(6, 6, 14), 26u);
		c.load();
		// The camera has not moved: the frame shows what the load left in the lists.
		scene->set_daylight(true);
		ObjectRenderer::get().reset_counters();
		scene->draw(false);
		EXPECT_TRUE(scene->get_visible_objects().empty()) << c.name;
		EXPECT_EQ(ObjectRenderer::get().get_counters().draw_calls, 0u) << c.name;
		EXPECT_EQ(white_share(), 0.0) << c.name;
	}
}

TEST_F(WorldDrawGlTest, StaticInstancingReportsEverySharedMaterialAlsoWithoutObjects)
{
	formats::MapFile empty;
	write_map("maps/empty.gvx", empty);
	MapLoader::load_map(*scene, L"maps/startmap.gvx", false);
	// Held beyond their world, the water tiles and the rocks keep their materials shared.
	const auto kept = scene->get_objects();
	const test::LogMark log;
	MapLoader::load_map(*scene, L"maps/empty.gvx", true);
	const std::string lines = log.added();
	const std::string end = "Loading 0 lights.\nStatic instancing 0 meshs.\nStatic instancing 0 meshs.\n";
	ASSERT_GE(lines.size(), end.size());
	EXPECT_EQ(lines.substr(lines.size() - end.size()), end);
}

TEST_F(WorldDrawGlTest, ALoadIndexesEachObjectOnceAndChoosesItsLightsOnce)
{
	const struct
	{
		const char *name;
		std::function<void()> load;
		Scene::Counters work;
	} cases[] = {
		// The 26 objects; static instancing takes them out before they choose lights and puts 2
		// merged ones in.
		{"map", [&] { MapLoader::load_map(*scene, L"maps/startmap.gvx", false); }, {0, 26, 0, 26}},
		{"map, static instancing", [&] { MapLoader::load_map(*scene, L"maps/startmap.gvx", true); },
			{0, 28, 26, 2}},
		{"height map", [&] { TerrainBuilder::load_height_map(*scene, L"terrain/map.dds"); }, {0, 1, 0, 1}},
	};
	for (const bool day : {true, false})
	{
		for (const auto &c : cases)
		{
			scene->set_daylight(day);
			const Scene::Counters before = scene->get_counters();
			// As the viewer loads a world: daylight follows the load.
			c.load();
			scene->set_daylight(true);
			const Scene::Counters &after = scene->get_counters();
			EXPECT_EQ(after.index_insertions - before.index_insertions, c.work.index_insertions) << c.name;
			EXPECT_EQ(after.index_removals - before.index_removals, c.work.index_removals) << c.name;
			// Loaded at night, the world chooses again when day breaks.
			EXPECT_EQ(after.light_selections - before.light_selections,
				(day ? 1 : 2) * c.work.light_selections)
				<< c.name << (day ? " by day" : " at night");
			EXPECT_TRUE(scene->get_sun()->is_enabled()) << c.name;
		}
	}
}

TEST_F(WorldDrawGlTest, VisibleListsDependOnTheIndexedBoxesNotOnTheOrderTheyCameIn)
{
	MapLoader::load_map(*scene, L"maps/startmap.gvx", false);
	const auto ids = [&] {
		std::vector<std::uint32_t> result;
		for (const auto &object : scene->get_visible_objects())
		{
			result.push_back(object->get_id());
		}
		return result;
	};
	draw_from_above(6, 6, 14);
	const auto listed = ids();
	const auto frame = test::GlContext::get().read_pixels();

	// The same boxes under the same ids, entered in the opposite order.
	auto &index = scene->get_object_index();
	const auto objects = objects_by_id();
	for (const auto &object : objects)
	{
		index.remove(object->get_bounding_box(), object->get_id());
	}
	for (auto object = objects.rbegin(); object != objects.rend(); ++object)
	{
		index.add((*object)->get_bounding_box(), (*object)->get_id());
	}
	draw_from_above(6, 6, 14);
	EXPECT_EQ(ids(), listed);
	EXPECT_EQ(test::GlContext::get().read_pixels(), frame);
}
