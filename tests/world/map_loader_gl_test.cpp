/*
 * Loads small map files into the fixture's scene through MapLoader::load_map and checks the
 * objects, lights, ids and log lines that come out. A test fills a MapFile in memory, the fixture
 * writes it to disk and the loader reads it back, so the file layout is exercised as well as the
 * scene. Checks go through lists sorted by id, because ids show the order in which the loader
 * added things. A load replaces what the scene held before, which lets one test load several maps
 * in turn.
 */
#include "world_fixture.hpp"
#include "world_test_support.hpp"

#include "loamwick/scene/light.hpp"
#include "loamwick/world/map_loader.hpp"

#include <gtest/gtest.h>

using namespace loamwick;
using formats::MapFile;
using test::failure_of;
using test::two_by_one;

namespace
{
	// The loader asks for this mesh by name for its tiles, so a map that shows a tile needs it
	// registered first.
	constexpr const char *floor_mesh = "3dobjects/structures/wall1.q3d";

	class MapLoaderGlTest : public test::WorldTest
	{
	protected:
		// Registers what the maps here share. Ground tile materials are left out, so a test that
		// wants such a tile to appear has to add its material itself.
		void SetUp() override
		{
			WorldTest::SetUp();
			add_mesh(floor_mesh, test::make_floor());
			add_mesh("meshes/rock.q3d", test::make_plate("stone"));
			add_material(L"water");
			add_material(L"reflection");
			// Mesh files name their materials relative to their own folder.
			add_material(L"meshes/stone");
		}

		void load(const MapFile &file, bool static_instancing = false)
		{
			write_map("maps/test.gvx", file);
			MapLoader::load_map(*scene, L"maps/test.gvx", static_instancing);
		}

		// The result holds the sun too: a map with two lights gives three entries. Sorting by id
		// makes the indices in the tests independent of the light manager's container.
		std::vector<std::shared_ptr<Light>> lights_by_id() const
		{
			std::vector<std::shared_ptr<Light>> result;
			for (const auto &entry : scene->get_light_manager().get_lights())
			{
				result.push_back(entry.second);
			}
			std::sort(result.begin(), result.end(),
				[](const auto &a, const auto &b) { return a->get_id() < b->get_id(); });
			return result;
		}
	};

	Vec3 translation_of(const Object &object)
	{
		// A transform is three rows of four numbers, so the last element of each row, at 3, 7 and
		// 11, is the translation.
		const auto &t = object.get_transform();
		return {t[3], t[7], t[11]};
	}
}

TEST_F(MapLoaderGlTest, WaterTileBecomesOneFloorObjectAndNoTileNothing)
{
	load(two_by_one());
	const auto objects = objects_by_id();
	// The map has two tiles, but the one that means "no tile" leaves no object behind.
	ASSERT_EQ(objects.size(), 1u);
	const Object &water = *objects[0];
	EXPECT_EQ(water.get_id(), 0u);
	EXPECT_EQ(water.get_mesh()->get_name(), L"3dobjects/structures/wall1.q3d");
	EXPECT_EQ(material_of(water), L"water");
	EXPECT_EQ(translation_of(water), Vec3(0, 1.5f, -0.25f));
	EXPECT_TRUE(water.is_visible());
	// The load has already updated the scene, so the bounding boxes can be read without another
	// update.
	EXPECT_FALSE(water.is_changed());
	// Laid flat from (0, 0) to (3, 3) at the water height.
	EXPECT_TRUE(test::boxes_near(water.get_bounding_box(), {{0, 0, -0.25f}, {3, 3, -0.25f}}));
	EXPECT_TRUE(test::boxes_near(scene->get_bounding_box(), water.get_bounding_box()));
}

TEST_F(MapLoaderGlTest, WaterUsesTheReflectionMaterialWhenReflectionsAreOn)
{
	// The setting goes on before the load, because the check reads the material name that the
	// tile's object was given then.
	scene->get_resources().get_quality_settings().set_use_reflections(true);
	load(two_by_one());
	ASSERT_EQ(scene->get_objects().size(), 1u);
	EXPECT_EQ(material_of(*scene->get_objects().begin()->second), L"reflection");
}

TEST_F(MapLoaderGlTest, GroundTilesTakeTheirMaterialAndHeightColumnByColumn)
{
	add_material(L"tiles/tile230.bmp");
	add_material(L"tiles/tile231.bmp");
	// Tiles are stored row by row: (0, 0) is 230, (1, 0) is 12, (0, 1) is 231 and (1, 1) is 230.
	// The loader walks columns instead, so the ids follow a different order from the list.
	MapFile file;
	file.width = 2;
	file.height = 2;
	// Tile 12 has no material and is skipped without a word.
	file.tiles = {230, 12, 231, 230};
	load(file);
	const auto objects = objects_by_id();
	ASSERT_EQ(objects.size(), 3u);
	// Column 0 first: (0, 0) and (0, 1), then (1, 1).
	EXPECT_EQ(material_of(*objects[0]), L"tiles/tile230.bmp");
	EXPECT_EQ(translation_of(*objects[0]), Vec3(0, 1.5f, -0.001f));
	EXPECT_EQ(material_of(*objects[1]), L"tiles/tile231.bmp");
	// Row 1 lies at y = 3 · 1 + 1.5 = 4.5. Tile 231 sits at the same height as water, not at that
	// of tile 230.
	EXPECT_EQ(translation_of(*objects[1]), Vec3(0, 4.5f, -0.25f));
	EXPECT_EQ(material_of(*objects[2]), L"tiles/tile230.bmp");
	EXPECT_EQ(translation_of(*objects[2]), Vec3(3, 4.5f, -0.001f));
	// Searching for the bare tile name catches a warning about it in whatever wording.
	EXPECT_EQ(test::read_file("warnings.log").find("tile12"), std::string::npos);
}

TEST_F(MapLoaderGlTest, ObjectsGetTheirMeshWithoutTheFirstTwoCharacters)
{
	MapFile file;
	// Two different prefixes lead to the same mesh: the two characters are dropped whatever they
	// are, not only when they are "./".
	file.objects = {{"./meshes/rock.q3d", {10, 20, 1}, {0, 0, 90}},
		{"xxmeshes/rock.q3d", {-5, 0, 0}, {}}};
	// Makes each record 104 + 12 = 116 bytes long, so the second object is found only if the
	// loader steps by the record size from the header.
	file.object_padding = 12;
	load(file);
	const auto objects = objects_by_id();
	ASSERT_EQ(objects.size(), 2u);
	for (const auto &object : objects)
	{
		EXPECT_EQ(object->get_mesh()->get_name(), L"meshes/rock.q3d");
		EXPECT_EQ(material_of(*object), L"meshes/stone");
		EXPECT_TRUE(object->is_visible());
	}
	EXPECT_EQ(objects[0]->get_transform(),
		MapLoader::get_object_transform({10, 20, 1}, {0, 0, 90}));
	// The plate reaches from -1 to 1 around its origin, so at x = -5 it covers -6 to -4.
	EXPECT_TRUE(test::boxes_near(objects[1]->get_bounding_box(), {{-6, -1, 0}, {-4, 1, 0}}));

	// Without a prefix the name loses real letters: "shes/rock.q3d" is looked up, and no such mesh
	// was added. Only the first 16 characters, the kind of failure, are compared.
	file.objects = {{"meshes/rock.q3d", {}, {}}};
	write_map("maps/bad.gvx", file);
	EXPECT_EQ(failure_of([&] { MapLoader::load_map(*scene, L"maps/bad.gvx", false); }).substr(0, 16),
		L"item_not_found: ");
}

TEST_F(MapLoaderGlTest, LightsAreScaledAndSwitchedOffUntilNight)
{
	MapFile file;
	// The first light's largest component is 2, so its colour is halved to (1, 0.5, 0.25) and its
	// attenuation terms drop from 0.5 to 0.25. The second stays below 1 and is left as it is.
	file.lights = {{{1, 2, 3}, {2, 1, 0.5f}}, {{4, 5, 6}, {0.5f, 0.5f, 0.5f}}};
	file.light_padding = 8;
	load(file);
	const auto lights = lights_by_id();
	ASSERT_EQ(lights.size(), 3u);
	const Light &bright = *lights[0];
	EXPECT_EQ(bright.get_position(), Vec4(1, 2, 3, 1));
	EXPECT_EQ(bright.get_ambient(), Vec4(0, 0, 0, 0));
	EXPECT_EQ(bright.get_diffuse(), Vec4(1, 0.5f, 0.25f, 0));
	EXPECT_EQ(bright.get_specular(), Vec4(0, 0, 0, 0));
	EXPECT_EQ(bright.get_attenuation(), Vec4(0.1f, 0.25f, 0.25f, 0));
	EXPECT_EQ(lights[1]->get_diffuse(), Vec4(0.5f, 0.5f, 0.5f, 0));
	EXPECT_EQ(lights[1]->get_attenuation(), Vec4(0.1f, 0.5f, 0.5f, 0));
	EXPECT_EQ(lights[2], scene->get_sun());
	EXPECT_FALSE(lights[0]->is_enabled());
	EXPECT_FALSE(lights[1]->is_enabled());
	EXPECT_TRUE(scene->get_sun()->is_enabled()) << "the scene starts by day";

	// Setting day while it is day already must not switch the map's lights on.
	scene->set_daylight(true);
	EXPECT_FALSE(lights[0]->is_enabled());
	EXPECT_FALSE(lights[1]->is_enabled());
	EXPECT_TRUE(scene->get_sun()->is_enabled());
	scene->set_daylight(false);
	EXPECT_TRUE(lights[0]->is_enabled());
	EXPECT_TRUE(lights[1]->is_enabled());
	EXPECT_FALSE(scene->get_sun()->is_enabled());

	// Loaded at night, the world stays dark until the day is set.
	load(file);
	// The sun keeps its night state across the load, while the map's lights are created switched
	// off. A caller has to call set_daylight to get either kind lit.
	EXPECT_FALSE(scene->get_sun()->is_enabled());
	EXPECT_FALSE(lights_by_id()[0]->is_enabled());
}

TEST_F(MapLoaderGlTest, TheFilesAmbientColourOnlyShowsInTheLog)
{
	MapFile file;
	file.ambient = {1, 0, 0};
	load(file);
	// The scene keeps its own grey of 0.2 although the file asks for pure red.
	EXPECT_EQ(scene->get_shader_data().ambient_color, Vec4(0.2f, 0.2f, 0.2f, 0));
	const auto infos = test::read_file("infos.log");
	for (const char *line : {"Loading map file 'maps/test.gvx'.\n", "Loading map 'maps/test.gvx'.\n",
			 "Tile map size <0, 0>.\n", "scene ambient color <1, 0, 0, 1>.\n", "Loading 0 objects.\n",
			 "Loading 0 lights.\n"})
	{
		EXPECT_NE(infos.find(line), std::string::npos) << line;
	}
	EXPECT_LT(infos.find("Loading map file"), infos.find("Loading 0 lights."));
}

TEST_F(MapLoaderGlTest, LoadingTheSameMapAgainGivesTheSameIds)
{
	MapFile file = two_by_one();
	file.objects = {{"./meshes/rock.q3d", {10, 0, 0}, {}}, {"./meshes/rock.q3d", {20, 0, 0}, {}}};
	file.lights = {{{1, 2, 3}, {1, 1, 1}}};
	load(file);
	// The list holds shared pointers, so these objects outlive the second load and can still be
	// compared after the scene has dropped them.
	const auto first = objects_by_id();
	load(file);
	const auto second = objects_by_id();
	ASSERT_EQ(first.size(), 3u);
	ASSERT_EQ(second.size(), 3u);
	for (std::size_t i = 0; i < first.size(); ++i)
	{
		EXPECT_EQ(second[i]->get_id(), first[i]->get_id());
		EXPECT_EQ(second[i]->get_transform(), first[i]->get_transform());
	}
	// Light ids start again from 0 with each load. The map's one light takes 0 and the sun, added
	// after it, takes 1.
	EXPECT_EQ(lights_by_id().front()->get_id(), 0u);
	EXPECT_EQ(scene->get_sun()->get_id(), 1u);
}

TEST_F(MapLoaderGlTest, FailuresKeepWhatWasAddedBefore)
{
	// Wrong magic: the scene is cleared and nothing is added.
	load(two_by_one());
	MapFile wrong = two_by_one();
	wrong.magic = {'v', 'r', 'o', 'g'};
	write_map("maps/wrong.gvx", wrong);
	EXPECT_EQ(failure_of([&] { MapLoader::load_map(*scene, L"maps/wrong.gvx", false); }),
		L"io_error: File 'maps/wrong.gvx' has wrong magic number.");
	EXPECT_TRUE(scene->get_objects().empty());

	// A record beyond the end: the tile and the first object stay.
	MapFile cut = two_by_one();
	cut.objects = {{"./meshes/rock.q3d", {}, {}}};
	// The header promises two objects while the file has one record. Reading the second runs into
	// the 24 bytes of the light record and then past the end, since an object record needs 104.
	cut.override.object_count = 2;
	cut.lights = {{{0, 0, 0}, {1, 1, 1}}};
	write_map("maps/cut.gvx", cut);
	EXPECT_NE(failure_of([&] { MapLoader::load_map(*scene, L"maps/cut.gvx", false); }).find(L"io_error"),
		std::wstring::npos);
	EXPECT_EQ(scene->get_objects().size(), 2u);

	// A tile map larger than the file fails before it allocates.
	MapFile huge = two_by_one();
	// The grid would need 10,000,000,000 tiles, while the file is 72 bytes of header and 2 of
	// tiles.
	huge.override.width = 100000;
	huge.override.height = 100000;
	write_map("maps/huge.gvx", huge);
	EXPECT_EQ(failure_of([&] { MapLoader::load_map(*scene, L"maps/huge.gvx", false); }),
		L"io_error: Tile map of <100000, 100000> tiles at offset 72 doesn`t fit in file "
		L"'maps/huge.gvx' of 74 bytes.");
	EXPECT_EQ(failure_of([&] { MapLoader::load_map(*scene, L"maps/none.gvx", false); }).substr(0, 16),
		L"file_not_found: ");
}
