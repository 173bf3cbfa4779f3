// check: every problem of every configuration of a world at once, not only the first.
#include "world_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

using namespace loamwick::test;

namespace
{
	void write_text(const std::filesystem::path &file, const std::string &text)
	{
		std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
	}

	/// What the report says of one configuration: its header line and the lines below it.
	std::string section(const std::string &report, const std::string &quality)
	{
		// The slice starts at the quality's name and runs up to the next "/config.xml: ", or to
		// the end of the report for the last configuration. A section that is not the last
		// therefore ends with the name of the quality after it, which is why such sections are
		// compared by prefix and content, not as a whole.
		const auto begin = report.find(quality + "/config.xml: ");
		if (begin == std::string::npos)
		{
			return "";
		}
		// The 13 is the length of "/config.xml: ", so the search starts behind this section's own
		// header.
		const auto end = report.find("/config.xml: ", begin + quality.size() + 13);
		return report.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
	}

	/// The list file without the resource of that name.
	void remove_resource(const std::filesystem::path &list, const std::string &element, const std::string &name)
	{
		const std::string text = read_file(list);
		// The lazy [\s\S]*? crosses line breaks and stops at the first closing tag, so the
		// resources after it survive. The name must be the element's first child, and both strings
		// go into the pattern unescaped.
		const std::string pruned = std::regex_replace(text,
			std::regex("<" + element + ">\\s*<name>" + name + "</name>[\\s\\S]*?</" + element + ">"), "");
		// Catches a name that matched nothing, which would otherwise leave the world undamaged.
		ASSERT_NE(pruned, text) << name << " in " << list;
		write_text(list, pruned);
	}
}

TEST(Check, ListsEveryProblemOfEveryConfigurationAndFails)
{
	ScopedDir dir;
	const auto world = make_new_world(dir);
	const ToolRun fresh = run_check(dir, world);
	EXPECT_EQ(fresh.exit_code, 0) << fresh.out;
	EXPECT_TRUE(contains(fresh.out, "The world is complete.")) << fresh.out;

	// The files under data/ serve more than one configuration, so these four defects are expected
	// in both low and medium.
	remove_resource(world / "data/materials.xml", "compound-material", "sky box");
	std::filesystem::remove(world / "data/textures/ground.dds");
	std::filesystem::remove(world / "data/3dobjects/structures/wall1.q3d");
	std::filesystem::resize_file(world / "data/terrain/map.dds", 100);
	const std::string config = read_file(world / "high/config.xml");
	// Only high gets an archive that does not exist, giving 4 + 4 + 1 = 9 problems in total.
	write_text(world / "high/config.xml",
		std::regex_replace(config, std::regex("<archives>"), "<archives><zip>../missing.zip</zip>"));

	const ToolRun run = run_check(dir, world);
	EXPECT_EQ(run.exit_code, 1);
	const std::string problems[] = {
		"start-up (the sky box): the material 'sky box' is missing",
		"texture 'textures/ground.dds': Can`t find file 'textures/ground.dds'.",
		"mesh '3dobjects/structures/wall1.q3d': Can`t find file '3dobjects/structures/wall1.q3d'.",
		"F2: the height map 'terrain/map.dds': ",
	};
	for (const char *quality : {"low", "medium"})
	{
		SCOPED_TRACE(quality);
		const std::string report = section(run.out, quality);
		EXPECT_TRUE(report.starts_with(std::string(quality) + "/config.xml: 4 problems\n")) << run.out;
		for (const auto &problem : problems)
		{
			EXPECT_TRUE(contains(report, "  problem: " + problem)) << problem << "\n" << run.out;
		}
	}
	// An archive that cannot be opened stops that configuration's check: nothing else is read.
	EXPECT_EQ(section(run.out, "high"),
		"high/config.xml: 1 problem\n  problem: config.xml: File '../missing.zip' doesn`t exist.\n"
		"9 problems in all.\n");
	EXPECT_TRUE(contains(run.out, "9 problems in all.")) << run.out;
}
