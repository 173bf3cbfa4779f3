// pack: a world's data in one zip archive, with configurations that read only it.
#include "world_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace loamwick::test;

namespace
{
	// The names in the archive, one per line from unzip, sorted because the order of the entries
	// inside the zip does not matter to the tests.
	std::vector<std::string> zip_entries(const ScopedDir &dir, const std::filesystem::path &zip)
	{
		const ToolRun run = run_shell(dir, "/usr/bin/unzip -Z1 " + quoted(zip));
		EXPECT_EQ(run.exit_code, 0) << run.err;
		std::vector<std::string> names;
		std::istringstream lines(run.out);
		for (std::string line; std::getline(lines, line);)
		{
			names.push_back(line);
		}
		std::sort(names.begin(), names.end());
		return names;
	}

	// The names a complete pack must hold, relative to data/ and without the folders. They are not
	// sorted here: comparing them with zip_entries relies on FileTree handing out its names in
	// ascending order.
	std::vector<std::string> data_files(const std::filesystem::path &world)
	{
		std::vector<std::string> names;
		for (const auto &[name, bytes] : read_tree(world / "data"))
		{
			if (!name.ends_with("/"))
			{
				names.push_back(name);
			}
		}
		return names;
	}
}

// Beside the world, and then into the world itself: the second pack reads the first zip and
// leaves it out of the new one.
TEST(Pack, WritesEveryDataFileAndConfigurationsThatReadOnlyTheZip)
{
	ScopedDir dir;
	const auto world = make_new_world(dir);
	const ToolRun beside = run_tool(dir, "pack " + quoted(world) + " packed/world.zip");
	// Stops the test here on failure, since the steps below read what this run wrote.
	ASSERT_EQ(beside.exit_code, 0) << beside.err;
	EXPECT_EQ(zip_entries(dir, dir.path() / "packed/world.zip"), data_files(world));
	for (const char *quality : {"low", "medium", "high"})
	{
		SCOPED_TRACE(quality);
		const std::string config = read_file(dir.path() / "packed" / quality / "config.xml");
		// The path counts from the folder of the configuration: from packed/low, ../world.zip is
		// packed/world.zip.
		EXPECT_TRUE(contains(config, "<archives>\n\t\t<zip>../world.zip</zip>\n\t</archives>")) << config;
		EXPECT_EQ(config.find("<dir>"), std::string::npos) << config;
	}
	EXPECT_EQ(run_check(dir, dir.path() / "packed").exit_code, 0);

	const ToolRun inside = run_tool(dir, "pack " + quoted(world) + " " + quoted(world / "world.zip"));
	ASSERT_EQ(inside.exit_code, 0) << inside.err;
	// By now the configurations in the world name world.zip themselves. The zip lies beside data/,
	// not in it, so data_files does not expect it, and an entry for it would make the two lists
	// differ.
	const ToolRun again = run_tool(dir, "pack " + quoted(world) + " " + quoted(world / "world.zip"));
	ASSERT_EQ(again.exit_code, 0) << again.err;
	EXPECT_EQ(zip_entries(dir, world / "world.zip"), data_files(world));
	EXPECT_EQ(run_check(dir, world).exit_code, 0);
}

TEST(Pack, RefusesConfigurationsThatReadDifferentArchivesAndWritesNothing)
{
	ScopedDir dir;
	const auto world = make_new_world(dir);
	const std::string config = read_file(world / "high/config.xml");
	const auto at = config.find("<dir>../data</dir>");
	// Without this stop, a missing element would leave at as npos, and substr would throw.
	ASSERT_NE(at, std::string::npos) << config;
	// The 18 characters skipped are the length of the element replaced: 5 for the opening tag, 7
	// for ../data and 6 for the closing tag. The stream is a temporary, closed at the end of this
	// statement, so the tool reads the finished file.
	std::ofstream(world / "high/config.xml", std::ios::trunc)
		<< config.substr(0, at) + "<dir>../data</dir><dir>../extra</dir>" + config.substr(at + 18);
	// The second folder exists, so the refusal is about the differing lists and not about a
	// missing directory.
	std::filesystem::create_directories(world / "extra");

	const ToolRun run = run_tool(dir, "pack " + quoted(world) + " packed/world.zip");
	EXPECT_EQ(run.exit_code, 1);
	EXPECT_TRUE(contains(run.err, "list different archives: one zip cannot serve them all")) << run.err;
	EXPECT_FALSE(std::filesystem::exists(dir.path() / "packed"));
}
