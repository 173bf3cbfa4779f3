// The viewer on worlds made with the asset tool from other people's files: a new world, a
// texture, a model placed by a Tiled map, Tiled's own example maps, and the packed world.
// With LOAMWICK_DOC_IMAGES set to a folder, the walk's screenshots are written there, halved,
// for the page that walks a user through the same steps.
#include "e2e/harness/demo_viewer.hpp"
#include "support/temp_dir.hpp"
#include "tool/third_party.hpp"
#include "tool/tool_run.hpp"
#include "tool/world_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace loamwick::e2e;
using namespace loamwick::test;

namespace
{
	// Wheel steps after c that bring the 4 × 4 tile map of a new world close.
	constexpr int new_world_zoom = 40;

	/// A 4 × 4 map of one tile, whose picture is the ground texture's, with the imported model in
	/// the middle: it looks like the new world's map but for the model.
	std::string square_map(const std::string &mesh)
	{
		return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
			   "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"4\" "
			   "height=\"4\" tilewidth=\"8\" tileheight=\"8\" infinite=\"0\">\n"
			   " <tileset firstgid=\"1\" name=\"ground\" tilewidth=\"8\" tileheight=\"8\" tilecount=\"1\" columns=\"0\">\n"
			   "  <tile id=\"0\"><image width=\"64\" height=\"64\" source=\"ground.png\"/></tile>\n"
			   " </tileset>\n"
			   " <layer id=\"1\" name=\"ground\" width=\"4\" height=\"4\"><data encoding=\"csv\">\n"
			   "1,1,1,1,\n1,1,1,1,\n1,1,1,1,\n1,1,1,1\n</data></layer>\n"
			   " <objectgroup id=\"2\" name=\"things\"><object id=\"1\" name=\"" + mesh +
			"\" x=\"16\" y=\"16\" rotation=\"30\"><properties><property name=\"mesh\" value=\"" + mesh +
			"\"/></properties></object></objectgroup>\n</map>\n";
	}

	class OwnWorld : public testing::Test
	{
	protected:
		void TearDown() override
		{
			if (!HasFailure())
			{
				return;
			}
			// A failing case leaves its screenshots in the test program's directory.
			const std::string prefix = testing::UnitTest::GetInstance()->current_test_info()->name();
			for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path()))
			{
				if (entry.path().extension() == ".png" && entry.path().parent_path().filename() == "shots")
				{
					std::filesystem::copy_file(entry.path(),
						std::filesystem::current_path() / (prefix + "-" + entry.path().filename().string()),
						std::filesystem::copy_options::overwrite_existing);
				}
			}
		}

		void tool(const std::string &arguments)
		{
			const ToolRun run = run_tool(dir, arguments);
			ASSERT_EQ(run.exit_code, 0) << arguments << "\n" << run.err;
		}

		void check(const std::filesystem::path &world)
		{
			const ToolRun run = run_check(dir, world);
			EXPECT_EQ(run.exit_code, 0) << run.out;
		}

		/// The viewer in the world's medium quality: F1, the camera centred and brought close,
		/// then a screenshot, then the worlds of the other keys; it must quit cleanly with nothing
		/// in errors.log. What it showed before F1 and its infos.log are kept for the case to read.
		Screenshot show(const std::filesystem::path &world, const std::string &name, int zoom,
			const std::vector<std::pair<std::string, std::string>> &then_load = {})
		{
			const auto shots = dir.path() / "shots";
			std::filesystem::create_directories(shots);
			DemoViewer viewer(world, "medium", display);
			EXPECT_TRUE(viewer.session().wait_for_window()) << viewer.session().standard_error();
			EXPECT_TRUE(viewer.settle("Tallowmere at day")) << viewer.log("errors.log");
			sky = viewer.shot("sky");
			EXPECT_TRUE(viewer.load("F1", "Tallowmere at day", zoom)) << viewer.log("errors.log");
			const Screenshot picture = viewer.shot(name);
			std::filesystem::rename(world / (name + ".png"), shots / (name + ".png"));
			for (const auto &[key, caption] : then_load)
			{
				EXPECT_TRUE(viewer.load(key, caption)) << key << ": " << viewer.log("errors.log");
			}
			viewer.session().press_key("q");
			EXPECT_EQ(viewer.session().wait_for_exit(), 0);
			EXPECT_EQ(viewer.log("errors.log"), "") << name;
			EXPECT_EQ(viewer.session().standard_error(), "") << name;
			infos = viewer.log("infos.log");
			publish(shots / (name + ".png"));
			return picture;
		}

		/// Halves the screenshot into the documentation's folder, when one is given.
		void publish(const std::filesystem::path &png)
		{
			const char *folder = std::getenv("LOAMWICK_DOC_IMAGES");
			if (folder == nullptr || *folder == '\0')
			{
				return;
			}
			const auto target = std::filesystem::path(folder) / ("own-world-" + png.filename().string());
			const ToolRun run = run_shell(dir, "/usr/bin/convert " + quoted(png) +
					" -resize 50% -strip -colors 256 PNG8:" + quoted(target));
			EXPECT_EQ(run.exit_code, 0) << run.err;
		}

		ScopedDir dir{"own-world-"};
		VirtualDisplay display;
		Screenshot sky{std::filesystem::path()};
		std::string infos;
	};
}

// The walk of the user's guide: each step shows what it added, and the packed world shows what
// the unpacked one does.
TEST_F(OwnWorld, ShowsEachImportAndThePackedWorldLooksTheSame)
{
	const auto models = assimp_models();
	ASSERT_FALSE(models.empty());
	const auto world = make_new_world(dir);
	check(world);
	const Screenshot fresh = show(world, "1-new-world", new_world_zoom,
		{{"F3", "Tallowmere (static instancing) at day"}, {"F2", "Height map at day"}});
	EXPECT_TRUE(contains(infos, "Loading file 'terrain/map.dds'")) << infos;

	ASSERT_EQ(run_shell(dir, "/usr/bin/convert -size 64x64 pattern:checkerboard -fill '#c8781e' -tint 60 "
							 "ground.png").exit_code, 0);
	ASSERT_NO_FATAL_FAILURE(tool("import-texture ground.png " + quoted(world)));
	check(world);
	const Screenshot textured = show(world, "2-texture", new_world_zoom);
	EXPECT_GT(textured.difference(fresh), 0.1f) << "the new ground texture";

	ASSERT_NO_FATAL_FAILURE(
		tool("import-mesh " + quoted(models / "OBJ/spider.obj") + " " + quoted(world) + " --scale 0.04"));
	dir.write("square.tmx", square_map("spider"));
	ASSERT_NO_FATAL_FAILURE(tool("import-tiled square.tmx " + quoted(world)));
	check(world);
	const Screenshot spider = show(world, "3-mesh-on-a-tiled-map", new_world_zoom);
	EXPECT_TRUE(contains(infos, "Loading 1 objects.")) << infos;
	EXPECT_GT(spider.difference(textured), 0.02f) << "the spider on the map";
	EXPECT_LT(spider.difference(textured), 0.15f) << "the same ground around it";

	ASSERT_NO_FATAL_FAILURE(tool("pack " + quoted(world) + " " + quoted(dir.path() / "packed/world.zip")));
	check(dir.path() / "packed");
	const Screenshot packed = show(dir.path() / "packed", "4-packed", new_world_zoom);
	EXPECT_TRUE(contains(infos, "in archive '../world.zip'")) << infos;
	EXPECT_LT(packed.difference(spider), 0.01f);
}

// Tiled's example maps, each imported into a new world, come up whole in the viewer, each its
// own picture.
TEST_F(OwnWorld, ShowsTheExampleMapsOfTiled)
{
	struct ExampleCase
	{
		const char *map;
		const char *size;
	};
	const ExampleCase cases[] = {
		{"desert.tmx", "<40, 40>"}, {"sewers.tmx", "<50, 50>"}, {"rpg/island.tmx", "<58, 47>"}};
	const auto examples = tiled_examples();
	ASSERT_FALSE(examples.empty());
	std::vector<Screenshot> maps;
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.map);
		const std::string name = std::filesystem::path(c.map).stem().string();
		const auto world = make_new_world(dir, name);
		ASSERT_NO_FATAL_FAILURE(tool("import-tiled " + quoted(examples / c.map) + " " + quoted(world)));
		maps.push_back(show(world, name, 0));
		EXPECT_TRUE(contains(infos, std::string("Tile map size ") + c.size + ".")) << infos;
		EXPECT_GT(maps.back().difference(sky), 0.2f);
		for (std::size_t i = 0; i + 1 < maps.size(); ++i)
		{
			EXPECT_GT(maps.back().difference(maps[i]), 0.2f) << cases[i].map;
		}
	}
}
