// new-world: the smallest complete world, every file said what it is for.
#include "world_support.hpp"

#include <gtest/gtest.h>

#include <regex>

using namespace loamwick::test;

// A fresh world is read back twice: as raw bytes through read_tree, for the wording and the
// comments, and through the engine's own loaders, for what the map, the mesh and the resource
// lists hold. Both must agree with the names the engine looks up.
TEST(NewWorld, WritesWhatTheEngineAsksForByNameWithAWordOnEveryFile)
{
	ScopedDir dir;
	const auto world = make_new_world(dir);
	const FileTree files = read_tree(world);

	const std::string readme = files.at("README.txt");
	for (const auto &[name, bytes] : files)
	{
		// Folders come out of read_tree with a trailing slash and have no README line to look for;
		// the README does not list itself.
		if (name.ends_with("/") || name == "README.txt")
		{
			continue;
		}
		SCOPED_TRACE(name);
		// A line of its own in the README, and in the resource lists a comment before each entry.
		EXPECT_TRUE(std::regex_search(readme, std::regex("(^|\n)" + name + " +[a-zA-Z\"(]"))) << readme;
		if (name.starts_with("data/") && name.ends_with(".xml"))
		{
			// resource_names puts data/ in front again, so the five characters of the prefix go:
			// data/meshs.xml becomes meshs.xml.
			const auto entries = resource_names(world, name.substr(5));
			const std::regex entry_after_comment("-->\\s*<(mesh|file-texture|render-texture|compound-material|"
												 "shader|framebuffer)>");
			// An entry with no comment directly before it gives no match, so the count falls below
			// the number of entries the XML parser sees.
			const auto commented = std::distance(
				std::sregex_iterator(bytes.begin(), bytes.end(), entry_after_comment), std::sregex_iterator());
			EXPECT_EQ(static_cast<std::size_t>(commented), entries.size()) << bytes;
		}
	}

	const std::pair<const char *, std::vector<std::string>> names[] = {
		{"materials.xml", {"sky box", "tiles/tile1.bmp", "water", "reflection", "terrain"}},
		{"frame-buffers.xml", {"reflection", "shadow"}},
		{"meshs.xml", {"3dobjects/structures/wall1.q3d"}},
	};
	for (const auto &[list, expected] : names)
	{
		EXPECT_EQ(resource_names(world, list), expected) << list;
	}
	const WorldMap map = read_world_map(world);
	EXPECT_EQ(map.header.width, 4u);
	EXPECT_EQ(map.header.height, 4u);
	// 4 x 4 tiles make 16 values, each of them 1.
	EXPECT_EQ(map.tiles, std::vector<std::uint8_t>(16, 1));
	EXPECT_EQ(read_world_mesh(world, "3dobjects/structures/wall1.q3d").sub_meshes.size(), 1u);
	EXPECT_TRUE(contains(files.at("medium/config.xml"), "<use_reflections>true</use_reflections>"));
	EXPECT_TRUE(contains(files.at("high/config.xml"), "<use_shadows>true</use_shadows>"));
	EXPECT_TRUE(contains(files.at("low/config.xml"), "<material_quality>low</material_quality>"));
}

TEST(NewWorld, RefusesAFolderThatHoldsFilesAndLeavesItAsItWas)
{
	ScopedDir dir;
	const auto world = make_new_world(dir);
	// Taken after the first run and before the second, so that a difference can only come from the
	// refused one. The output files of run_tool lie in dir, beside the world, and do not disturb
	// the comparison.
	const FileTree before = read_tree(world);
	const ToolRun run = run_tool(dir, "new-world " + quoted(world));
	EXPECT_EQ(run.exit_code, 1);
	EXPECT_TRUE(contains(run.err, "exists and is not empty")) << run.err;
	EXPECT_EQ(changed_files(before, read_tree(world)), std::vector<std::string>{});
	for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
	{
		EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left behind: " << entry.path();
	}
}
