/*
 * Tests the command line of the tool from outside: each test starts the built program through
 * run_tool and judges its exit code and its two output streams. The inspect tests read files of
 * the small demo world, or altered copies of them, and the usage tests go through a table of
 * arguments. Exit code 0 stands for success or help, 1 for a file that could not be worked on, and
 * 2 for a mistake in the arguments. What a test writes goes into its own ScopedDir, which is also
 * the working directory of the runs.
 */
#include "demo_world_support.hpp"
#include "tool_run.hpp"

#include "formats/dds_writer.hpp"
#include "formats/zip_writer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

using loamwick::test::ScopedDir;
using loamwick::test::ToolRun;
using loamwick::test::quoted;
using loamwick::test::read_file;
using loamwick::test::run_tool;

namespace
{
	// One file, given relative to the demo world, and the pieces of text its report must contain.
	// The pieces may come in any order, and text beyond them is allowed.
	struct InspectCase
	{
		const char *file;
		std::vector<const char *> expected;
	};

	bool contains(const std::string &text, const std::string &part)
	{
		return text.find(part) != std::string::npos;
	}
}

TEST(LoamwickTool, InspectTellsWhatEachKindOfFileHoldsInTheEngineNames)
{
	const auto world = loamwick::test::built_small_demo_world();
	const InspectCase cases[] = {
		{"data/maps/startmap.gvx", {"name: maps/startmap.gvx\n", "map: 16 x 16 tiles", "water",
									   "(lowered)", "3dobjects/structures/lamppost.q3d"}},
		{"data/3dobjects/structures/house1.q3d",
			{"name: 3dobjects/structures/house1.q3d\n", "in 2 sub-meshes", "[vertex count] ",
				"[material] 3dobjects/structures/house_wall [offset] 0",
				"[material] 3dobjects/structures/house_roof "}},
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
		// The heading repeats the path exactly as it was given on the command line, here the
		// absolute one. The check further down cuts this first line off before it looks for the
		// world's path again.
		EXPECT_TRUE(run.out.starts_with((world / c.file).string() + "\n")) << run.out;
		for (const char *text : c.expected)
		{
			EXPECT_TRUE(contains(run.out, text)) << text << " in\n" << run.out;
		}
		// The data directory shows once, in the heading the user typed.
		EXPECT_FALSE(contains(run.out.substr(run.out.find('\n')), world.string())) << run.out;
	}
	// A log written to the working directory would land in dir, because run_tool changes into it.
	EXPECT_FALSE(std::filesystem::exists(dir.path() / "infos.log")) << "logs stay out of the way";
}

// The same mesh bytes are inspected twice, so a difference in the material's name can only come
// from the data directory. With the working directory as root the name is props/lamp; with props
// as root the leading folder drops away and lamp is left.
TEST(LoamwickTool, InspectNamesMaterialsInsideTheDataDirectoryGiven)
{
	const auto world = loamwick::test::built_small_demo_world();
	ScopedDir dir;
	const std::string mesh = read_file(world / "data/3dobjects/structures/lamppost.q3d");
	// Without a resource list above it the working directory is the data directory.
	dir.write("props/lamppost.q3d", mesh);
	const std::pair<std::string, std::string> cases[] = {
		{"inspect props/lamppost.q3d", "[material] props/lamp "},
		{"inspect --root props props/lamppost.q3d", "[material] lamp "},
	};
	for (const auto &[arguments, material] : cases)
	{
		SCOPED_TRACE(arguments);
		const ToolRun run = run_tool(dir, arguments);
		EXPECT_EQ(run.exit_code, 0) << run.err;
		EXPECT_TRUE(contains(run.out, material)) << run.out;
	}
	// The archive exists and can be read, but lies outside the root given. That counts as a
	// mistake in the arguments, hence exit code 2 and not 1.
	const ToolRun outside = run_tool(dir, "inspect --root props " + quoted(world / "update.zip"));
	EXPECT_EQ(outside.exit_code, 2);
	EXPECT_TRUE(contains(outside.err, "does not lie in the data directory 'props'")) << outside.err;
}

// Each file is spoiled in one way, and the report must be a single line on the error stream that
// starts with the file's path. Standard output must stay empty, even where part of the file could
// be read.
TEST(LoamwickTool, InspectNamesTheFirstThingWrongAndNothingElse)
{
	const auto world = loamwick::test::built_small_demo_world();
	ScopedDir dir;
	const std::string map = read_file(world / "data/maps/startmap.gvx");
	const std::string mesh = read_file(world / "data/3dobjects/nature/pine1.q3d");
	loamwick::formats::DdsFile dds = loamwick::formats::make_dds(
		loamwick::formats::DdsPixelFormat::a8r8g8b8(), {loamwick::formats::RgbaImage(4, 4)});
	// Overwrites the size in a header that make_dds filled in, so this field is what the reader
	// has to object to.
	dds.header.size = 100;
	loamwick::formats::ZipWriter method;
	// The content does not matter here: the tool is expected to name the compression method.
	method.add({.name = "textures/a.dds", .content = "DDS ", .method = 12});
	// The first entry reads well, the second does not inflate.
	loamwick::formats::ZipWriter broken;
	broken.add_deflated("textures/a.txt", std::string(64, 'a'));
	// The bytes given as compressed data cannot be inflated. Deflate reads bits from the low end:
	// in 0xFF the first bit marks the last block, and the next two give block type 3, which the
	// format reserves.
	broken.add({.name = "textures/b.txt", .content = std::string(64, 'b'), .method = 8,
		.data = std::string(16, '\xFF')});

	// Each call of dir.write creates the file and gives its path for the table. The wrong-magic
	// map swaps the first four bytes and keeps the rest, so the length stays that of a good map.
	const std::pair<std::filesystem::path, std::string> cases[] = {
		{dir.write("wrong-magic.gvx", "grov" + map.substr(4)), "has wrong magic number."},
		{dir.write("truncated.q3d", mesh.substr(0, mesh.size() / 2)), "truncated.q3d"},
		{dir.write("header.dds", dds.bytes()),
			"Size of header is 100 bytes, but must be 124 bytes for valid DDS files."},
		{dir.write("method.zip", method.bytes()), "Unsupported compression method 12 in zip file"},
		{dir.write("broken.zip", broken.bytes()), "textures/b.txt: invalid block type"},
		{dir.write("notes.txt", "Plain words, no picture."), "unknown image format"},
	};
	for (const auto &[file, message] : cases)
	{
		SCOPED_TRACE(file.string());
		const ToolRun run = run_tool(dir, "inspect " + quoted(file));
		EXPECT_EQ(run.exit_code, 1);
		EXPECT_EQ(run.out, "") << "no half report";
		EXPECT_TRUE(run.err.starts_with(file.string() + ": ")) << run.err;
		EXPECT_TRUE(contains(run.err, message)) << run.err;
		// The first newline must also be the last character, which rules out a second line as well
		// as a missing line end.
		EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
	}
}

namespace
{
	// One call of the tool with its arguments as the shell sees them, and a piece of text that
	// must show up on the stream chosen.
	struct UsageCase
	{
		const char *arguments;
		int exit_code;
		/// Where the text goes: standard output for help, the error stream for mistakes.
		bool on_error_stream;
		const char *text;
	};
}

TEST(LoamwickTool, EveryCommandExplainsItsUseAndNamesWhatWasWrong)
{
	// The files named here do not exist in the fresh folder. Cases such as a wrong --level still
	// expect 2, so the arguments have to be judged before a file is opened; decode missing.dds
	// out.png has good arguments and gets as far as the file, hence 1. A help option wins even
	// where arguments are missing or follow others, as in decode a.dds -h.
	const UsageCase cases[] = {
		{"--help", 0, false, "usage: loamwick-tool COMMAND [ARGUMENTS]"},
		{"-h", 0, false, "\n  decode          writes what the engine reads from an image"},
		{"help inspect", 0, false, "usage: loamwick-tool inspect [--root DIR] FILE...\n"},
		{"inspect --help", 0, false, "usage: loamwick-tool inspect [--root DIR] FILE...\n"},
		{"decode a.dds -h", 0, false, "usage: loamwick-tool decode IMAGE OUT.png [--level N] [--face F]\n"},
		{"demo-world --help", 0, false, "usage: loamwick-tool demo-world [--small] DIR\n"},
		{"stress-world -h", 0, false, "usage: loamwick-tool stress-world [--medium|--large]"},
		{"", 2, true, "usage: loamwick-tool COMMAND [ARGUMENTS]"},
		{"fly", 2, true, "loamwick-tool: unknown command 'fly'\n"},
		{"--fly", 2, true, "loamwick-tool: unknown option '--fly'\n"},
		{"help fly", 2, true, "loamwick-tool: unknown command 'fly'\n"},
		{"inspect", 2, true, "loamwick-tool inspect: missing arguments\nusage: loamwick-tool inspect"},
		{"inspect --bogus a.q3d", 2, true, "loamwick-tool inspect: unknown option '--bogus'\n"},
		{"inspect a.q3d --root", 2, true, "option '--root' needs a value"},
		{"decode a.dds", 2, true, "loamwick-tool decode: too few arguments\n"},
		{"decode a.dds b.png c", 2, true, "unexpected argument 'c'"},
		{"decode a.dds b.png --level one", 2, true, "--level needs an unsigned number, not 'one'"},
		{"decode a.dds b.png --face up", 2, true, "unknown face 'up'"},
		{"demo-world", 2, true, "usage: loamwick-tool demo-world [--small] DIR\n"},
		{"demo-world a b", 2, true, "unexpected argument 'b'"},
		{"stress-world --tiles", 2, true, "loamwick-tool stress-world: "},
		{"decode missing.dds out.png", 1, true, "missing.dds"},
		{"import-mesh --help", 0, false, "usage: loamwick-tool import-mesh FILE DIR [--name NAME] [--scale S] [--up y|z]\n"},
		{"import-mesh a.obj w --up x", 2, true, "--up takes y or z, not 'x'"},
		{"import-mesh a.obj w --scale -1", 2, true, "--scale takes a number above 0, not '-1'"},
		{"import-tiled map.tmx", 2, true, "loamwick-tool import-tiled: too few arguments\n"},
		{"pack w", 2, true, "loamwick-tool pack: too few arguments\n"},
		{"check", 2, true, "loamwick-tool check: missing arguments\n"},
	};
	ScopedDir dir;
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.arguments);
		const ToolRun run = run_tool(dir, c.arguments);
		EXPECT_EQ(run.exit_code, c.exit_code);
		const std::string &shown = c.on_error_stream ? run.err : run.out;
		// The other stream must be empty, so help never mixes with errors and a mistake leaves
		// nothing in a pipe.
		const std::string &silent = c.on_error_stream ? run.out : run.err;
		EXPECT_TRUE(contains(shown, c.text)) << shown;
		EXPECT_EQ(silent, "");
	}
}

// Checks that the command reports the size of the map and that the main files exist; what the
// files hold is not looked at here.
TEST(LoamwickTool, WritesADemoWorld)
{
	ScopedDir dir;
	const ToolRun written = run_tool(dir, "demo-world --small " + quoted(dir.path() / "world"));
	EXPECT_EQ(written.exit_code, 0) << written.err;
	EXPECT_TRUE(contains(written.out, "16 x 16 tiles")) << written.out;
	for (const char *file : {"low/config.xml", "medium/config.xml", "high/config.xml", "update.zip",
			 "data/maps/startmap.gvx", "data/terrain/map.dds", "data/materials.xml"})
	{
		EXPECT_TRUE(std::filesystem::exists(dir.path() / "world" / file)) << file;
	}
}
