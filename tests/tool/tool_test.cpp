#include "demo_world_support.hpp"

#include "formats/dds_writer.hpp"
#include "formats/zip_writer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

using loamwick::test::ScopedDir;
using loamwick::test::read_file;

namespace
{
	struct ToolRun
	{
		int exit_code = -1;
		std::string out;
		std::string err;
	};

	ToolRun run_tool(const ScopedDir &dir, const std::string &arguments)
	{
		const auto out = dir.path() / "out.txt";
		const auto err = dir.path() / "err.txt";
		const std::string command = std::string("'") + LOAMWICK_TOOL_PROGRAM + "' " + arguments +
			" >'" + out.string() + "' 2>'" + err.string() + "'";
		const int status = std::system(command.c_str());
		return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
	}

	std::string quoted(const std::filesystem::path &path)
	{
		return "'" + path.string() + "'";
	}

	struct InspectCase
	{
		const char *file;
		std::vector<const char *> expected;
	};
}

TEST(LoamwickTool, InspectTellsWhatEachKindOfFileHolds)
{
	const auto world = loamwick::test::built_small_demo_world();
	const InspectCase cases[] = {
		{"data/maps/startmap.gvx", {"map: 16 x 16 tiles", "water", "(lowered)",
									   "3dobjects/structures/lamppost.q3d"}},
		{"data/3dobjects/structures/house1.q3d", {"in 2 sub-meshes", "[vertex count] ",
													"house_wall [offset] 0", "house_roof"}},
		{"data/textures/grass.dds", {"DDS image: 64 x 64, 6 mipmap levels", "FourCC: DXT1",
									   "format: RGBA_DXT1 (compressed)"}},
		{"data/textures/sky.dds", {"cube map: 6 faces", "masks: red 0xFF0000"}},
		{"data/textures/rock.dds", {"FourCC: ATI1", "format: L_LATC1 (compressed)"}},
		{"data/terrain/map.dds", {"DDS image: 130 x 130", "alpha 0xFF00"}},
		{"data/textures/plaster.jp2", {"JPEG 2000 image: 64 x 64", "format: GL_RGB, 8 bits"}},
		{"update.zip", {"zip archive: 3 entries", "textures/sky.dds", "deflated", "stored"}},
		{"data/textures/paving.bmp", {"image (SDL_image): 64 x 64"}},
	};
	ScopedDir dir;
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.file);
		const ToolRun run = run_tool(dir, "inspect " + quoted(world / c.file));
		EXPECT_EQ(run.exit_code, 0) << run.err;
		EXPECT_EQ(run.err, "");
		for (const char *text : c.expected)
		{
			EXPECT_NE(run.out.find(text), std::string::npos) << text << " in\n" << run.out;
		}
	}
	EXPECT_FALSE(std::filesystem::exists(dir.path() / "infos.log")) << "logs stay out of the way";
}

TEST(LoamwickTool, InspectNamesTheFirstThingWrong)
{
	const auto world = loamwick::test::built_small_demo_world();
	ScopedDir dir;
	const std::string map = read_file(world / "data/maps/startmap.gvx");
	const std::string mesh = read_file(world / "data/3dobjects/nature/pine1.q3d");
	loamwick::formats::DdsFile dds = loamwick::formats::make_dds(
		loamwick::formats::DdsPixelFormat::a8r8g8b8(), {loamwick::formats::RgbaImage(4, 4)});
	dds.header.size = 100;
	loamwick::formats::ZipWriter zip;
	zip.add({.name = "textures/a.dds", .content = "DDS ", .method = 12});

	const std::pair<std::filesystem::path, std::string> cases[] = {
		{dir.write("wrong-magic.gvx", "grov" + map.substr(4)), "has wrong magic number."},
		{dir.write("truncated.q3d", mesh.substr(0, mesh.size() / 2)), "truncated.q3d"},
		{dir.write("header.dds", dds.bytes()),
			"Size of header is 100 bytes, but must be 124 bytes for valid DDS files."},
		{dir.write("method.zip", zip.bytes()), "Unsupported compression method 12 in zip file"},
	};
	for (const auto &[file, message] : cases)
	{
		SCOPED_TRACE(file.string());
		const ToolRun run = run_tool(dir, "inspect " + quoted(file));
		EXPECT_EQ(run.exit_code, 1);
		EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
		EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
	}
}

TEST(LoamwickTool, WritesADemoWorldOrExplainsItsUse)
{
	ScopedDir dir;
	const ToolRun written = run_tool(dir, "demo-world --small " + quoted(dir.path() / "world"));
	EXPECT_EQ(written.exit_code, 0) << written.err;
	EXPECT_NE(written.out.find("16 x 16 tiles"), std::string::npos) << written.out;
	for (const char *file : {"low/config.xml", "medium/config.xml", "high/config.xml", "update.zip",
			 "data/maps/startmap.gvx", "data/terrain/map.dds", "data/materials.xml"})
	{
		EXPECT_TRUE(std::filesystem::exists(dir.path() / "world" / file)) << file;
	}
	for (const char *arguments : {"", "demo-world", "inspect", "demo-world a b", "fly"})
	{
		SCOPED_TRACE(arguments);
		const ToolRun run = run_tool(dir, arguments);
		EXPECT_EQ(run.exit_code, 2);
		EXPECT_NE(run.err.find("usage: loamwick-tool"), std::string::npos);
	}
}
