// The viewer on a world written from the data format page alone: the page's worked example, a
// Python script that knows nothing but the bytes and elements the page describes.
#include "e2e/harness/demo_viewer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <sys/wait.h>

using namespace loamwick::e2e;
using loamwick::test::ScopedDir;

namespace
{
	const std::filesystem::path script =
		std::filesystem::path(LOAMWICK_SOURCE_DIR) / "tests/tool/scripts/handmade_world.py";

	// Wheel steps after c that let the 12 × 12 unit map fill most of the window.
	constexpr int map_zoom = 44;

	// Compares only the beginning of each line, so an expected text may stop before a part that
	// varies: `Program link successful: ` matches whatever the log has after the colon.
	bool has_line_starting(const std::string &log, const std::string &start)
	{
		std::istringstream lines(log);
		for (std::string line; std::getline(lines, line);)
		{
			if (line.starts_with(start))
			{
				return true;
			}
		}
		return false;
	}

	struct HandmadeCase
	{
		const char *quality;
		/// Log lines that show the quality's own road through the engine.
		std::vector<std::string> infos;
		// When true, the case also presses F2 and compares the height map's picture with the
		// earlier ones.
		bool height_map;
	};

	void PrintTo(const HandmadeCase &c, std::ostream *out)
	{
		*out << c.quality;
	}

	class HandmadeWorld : public testing::TestWithParam<HandmadeCase>
	{
	protected:
		// Runs while dir and world still exist, because GoogleTest calls it before the fixture's
		// members are destroyed. A failed ASSERT that ends the test body early still leads here.
		void TearDown() override
		{
			if (!HasFailure() || !std::filesystem::exists(world))
			{
				return;
			}
			// A failing case leaves its screenshots in the test program's directory.
			for (const auto &entry : std::filesystem::directory_iterator(world))
			{
				if (entry.path().extension() == ".png")
				{
					// The quality in the name keeps the parameter cases apart: map.png of the low
					// case becomes handmade-low-map.png. Without overwrite_existing, copy_file
					// would fail on the copy of an earlier run.
					std::filesystem::copy_file(entry.path(),
						std::filesystem::current_path() /
							(std::string("handmade-") + GetParam().quality + "-" +
								entry.path().filename().string()),
						std::filesystem::copy_options::overwrite_existing);
				}
			}
		}

		ScopedDir dir{"handmade-"};
		// Initialised from dir, so it has to stay declared after it.
		std::filesystem::path world = dir.path() / "world";
	};
}

TEST_P(HandmadeWorld, LoadsWithoutAnErrorAndShowsTheWorld)
{
	const HandmadeCase &c = GetParam();
	const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + world.string() + "'";
	// system() returns a wait status, not the exit code; WEXITSTATUS is meaningful only once
	// WIFEXITED holds.
	const int status = std::system(command.c_str());
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

	// Declared before the viewer and so destroyed after it: the viewer process is gone before its
	// display is.
	VirtualDisplay display;
	DemoViewer viewer(world, c.quality, display);
	ASSERT_TRUE(viewer.session().wait_for_window()) << viewer.session().standard_error();
	ASSERT_TRUE(viewer.settle("Tallowmere at day"));
	const Screenshot no_map = viewer.shot("no-map");

	ASSERT_TRUE(viewer.load("F1", "Tallowmere at day", map_zoom));
	const Screenshot map = viewer.shot("map");
	EXPECT_GT(map.difference(no_map), 0.1f);
	if (c.height_map)
	{
		ASSERT_TRUE(viewer.load("F2", "Height map at day", 10));
		const Screenshot landscape = viewer.shot("height-map");
		EXPECT_GT(landscape.difference(no_map), 0.1f);
		// Without this second comparison, a key press that left the tile map on the screen would
		// pass.
		EXPECT_GT(landscape.difference(map), 0.1f);
	}

	viewer.session().press_key("q");
	// The logs are read after the wait for the exit, so that the viewer has finished writing them.
	EXPECT_EQ(viewer.session().wait_for_exit(), 0);
	EXPECT_EQ(viewer.log("errors.log"), "");
	EXPECT_EQ(viewer.log("warnings.log"), "");
	EXPECT_EQ(viewer.session().standard_error(), "");
	const std::string infos = viewer.log("infos.log");
	std::vector<std::string> expected = {"Loading map 'maps/startmap.gvx'.", "Tile map size <4, 4>.",
		"Loading 1 objects.", "Loading 1 lights.", "Loading file 'textures/sky.dds' in archive '../data'."};
	expected.insert(expected.end(), c.infos.begin(), c.infos.end());
	for (const auto &line : expected)
	{
		EXPECT_TRUE(has_line_starting(infos, line)) << line;
	}
}

INSTANTIATE_TEST_SUITE_P(Qualities, HandmadeWorld,
	testing::Values(HandmadeCase{"low", {"Loading file 'terrain/map.dds' in archive '../data'."}, true},
		HandmadeCase{"medium", {"Program link successful: "}, false}),
	[](const testing::TestParamInfo<HandmadeCase> &info) { return std::string(info.param.quality); });
