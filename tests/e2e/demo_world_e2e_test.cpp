// The viewer on the demo world: what each key shows, at every quality, on older drivers and
// with broken data. Most cases use the small world; the tour and the night use the full one.
#include "e2e/harness/demo_viewer.hpp"
#include "e2e/harness/log_lines.hpp"
#include "support/temp_dir.hpp"

#include "formats/zip_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace loamwick::e2e;
using loamwick::test::ScopedDir;

namespace
{
	// Compares whole lines, so a longer line that merely contains the text does not count.
	bool has_line(const std::string &log, const std::string &line)
	{
		const auto lines = lines_of(log);
		return std::find(lines.begin(), lines.end(), line) != lines.end();
	}

	// "Tallowmere at day\tfps 12.5" and the like: the text, a tab, a positive frame rate.
	testing::AssertionResult reads_as(const std::string &caption, const std::string &text)
	{
		const std::string prefix = text + "\tfps ";
		if (!caption.starts_with(prefix))
		{
			return testing::AssertionFailure() << "caption '" << caption << "'";
		}
		std::istringstream rate(caption.substr(prefix.size()));
		float fps = 0.0f;
		// Reaching the end of the stream shows that the number is the last thing in the caption:
		// "12.5" passes, "12.5x" leaves a character over and fails, and so does a missing number.
		if (!(rate >> fps) || !rate.eof() || fps <= 0.0f)
		{
			return testing::AssertionFailure() << "frame rate in '" << caption << "'";
		}
		return testing::AssertionSuccess();
	}

	// Gives each case a directory and a display of its own. A viewer is a local variable of the
	// test body, so it is gone before TearDown runs.
	class DemoWorldCase : public testing::Test
	{
	protected:
		// A failing case leaves its screenshots in the test program's directory, which is kept.
		void TearDown() override
		{
			if (!HasFailure())
			{
				return;
			}
			const auto *test = testing::UnitTest::GetInstance()->current_test_info();
			std::string prefix = std::string(test->name()) + "-";
			// The name of a parameterised test contains a slash, as in "Test/Case", which would be
			// taken for a directory in the path of the copy.
			std::replace(prefix.begin(), prefix.end(), '/', '-');
			for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
			{
				if (entry.path().extension() == ".png")
				{
					// Overwriting lets a repeated run replace the pictures of the last failure;
					// without it the copy would throw.
					std::filesystem::copy_file(entry.path(),
						std::filesystem::current_path() /
							(prefix + entry.path().filename().string()),
						std::filesystem::copy_options::overwrite_existing);
				}
			}
		}

		// Declared before the display, so it is destroyed after it. It also outlives TearDown,
		// which still copies from it.
		ScopedDir dir{"demo-"};
		VirtualDisplay display;
	};
}

// F1, F3 and F2 each draw their world over the sky; the start map with and without static
// instancing is the same place, the landscape another.
TEST_F(DemoWorldCase, EachKeyDrawsItsWorldWithTheCaptionAndLogLines)
{
	const auto world = copy_demo_world(dir.path(), DemoWorldSize::full);
	DemoViewer viewer(world, "high", display);
	ASSERT_TRUE(viewer.session().wait_for_window()) << viewer.session().standard_error();
	ASSERT_TRUE(viewer.settle("Tallowmere at day"));
	// No key has been pressed yet, so this is the empty background that the worlds are measured
	// against. The caption already has the name of the first map.
	const Screenshot sky = viewer.shot("sky");

	ASSERT_TRUE(viewer.load("F1", "Tallowmere at day", 0));
	EXPECT_TRUE(reads_as(viewer.session().caption(), "Tallowmere at day"));
	const Screenshot map = viewer.shot("map");

	ASSERT_TRUE(viewer.load("F3", "Tallowmere (static instancing) at day"));
	EXPECT_TRUE(reads_as(viewer.session().caption(), "Tallowmere (static instancing) at day"));
	const Screenshot merged = viewer.shot("static-instancing");

	ASSERT_TRUE(viewer.load("F2", "Height map at day", 0));
	EXPECT_TRUE(reads_as(viewer.session().caption(), "Height map at day"));
	const Screenshot landscape = viewer.shot("height-map");

	EXPECT_GT(map.difference(sky), 0.6f);
	EXPECT_GT(merged.difference(sky), 0.6f);
	EXPECT_GT(landscape.difference(sky), 0.5f);
	EXPECT_GT(landscape.difference(map), 0.5f);
	// An upper bound, unlike the comparisons above: the two ways of drawing may differ in detail
	// but not in what stands where.
	EXPECT_LT(merged.difference(map), 0.25f) << "static instancing merges, it does not move";

	viewer.session().press_key("q");
	// The logs are read after the exit, when the viewer can add nothing more to them.
	EXPECT_EQ(viewer.session().wait_for_exit(), 0);
	EXPECT_EQ(viewer.log("errors.log"), "");
	EXPECT_EQ(viewer.session().standard_error(), "");
	const std::string infos = viewer.log("infos.log");
	for (const char *line : {"Done loading config file 'config.xml'.",
			 "Loading map file 'maps/startmap.gvx'.", "Loading map 'maps/startmap.gvx'.",
			 "Tile map size <64, 64>.", "Loading file 'terrain/map.dds'.",
			 "Loading file 'textures/sky.dds' in archive '../update.zip'."})
	{
		EXPECT_TRUE(has_line(infos, line)) << line;
	}
	// The rest of this line is left open, so it is searched for as a part of the log and not as a
	// whole line.
	EXPECT_NE(infos.find("Static instancing "), std::string::npos);
}

namespace
{
	// One row for each run of the night test: how large the world is, the quality and how far to
	// zoom in so that the map fills enough of the window.
	struct NightCase
	{
		const char *name;
		DemoWorldSize size;
		const char *quality;
		int zoom_in;
	};

	// Wheel steps that let the small world fill the window.
	constexpr int small_world_zoom = 28;

	// GoogleTest finds this by its name and argument type and prints the case by name instead of
	// dumping its bytes.
	void PrintTo(const NightCase &c, std::ostream *out)
	{
		*out << c.name;
	}

	// The base class is already a testing::Test, so just the parameter interface is added;
	// TestWithParam would bring in a second copy of it.
	class DemoWorldNight : public DemoWorldCase, public testing::WithParamInterface<NightCase>
	{
	};
}

// n leaves only the lamps to light the map: darker on the whole, bright pools round the lamps;
// d brings the same day back.
TEST_P(DemoWorldNight, NightDarkensTheMapExceptNearLampsAndDayComesBack)
{
	const auto world = copy_demo_world(dir.path(), GetParam().size);
	DemoViewer viewer(world, GetParam().quality, display);
	ASSERT_TRUE(viewer.session().wait_for_window());
	ASSERT_TRUE(viewer.load("F1", "Tallowmere at day", GetParam().zoom_in));
	// The three pictures are compared pixel by pixel, so nothing may move the camera between them.
	const Screenshot day = viewer.shot("day");
	viewer.session().press_key("n");
	ASSERT_TRUE(viewer.settle("Tallowmere at night"));
	const Screenshot night = viewer.shot("night");
	viewer.session().press_key("d");
	ASSERT_TRUE(viewer.settle("Tallowmere at day"));
	const Screenshot day_again = viewer.shot("day-again");

	// The sky is the same by day and by night; the pixels that change show the map.
	std::vector<float> day_light;
	std::vector<float> night_light;
	for (int y = 0; y < day.height(); ++y)
	{
		for (int x = 0; x < day.width(); ++x)
		{
			// The margin keeps small differences in the sky out. Both lists are filled at the same
			// pixels, so their means describe the same part of the picture.
			if (std::abs(day.luminance(x, y) - night.luminance(x, y)) > 6.0f)
			{
				day_light.push_back(day.luminance(x, y));
				night_light.push_back(night.luminance(x, y));
			}
		}
	}
	// This must stop the test: with empty lists the mean below would divide by zero and the sorted
	// list would have no elements to pick.
	ASSERT_GT(day_light.size(), 150000u) << "the map fills much of the window";
	const auto mean = [](const std::vector<float> &v) {
		double sum = 0;
		for (const float f : v)
		{
			sum += f;
		}
		return sum / static_cast<double>(v.size());
	};
	// With a mean of 100 by day, the night has to stay below 60.
	EXPECT_LT(mean(night_light), 0.6 * mean(day_light));
	std::vector<float> sorted = night_light;
	std::sort(sorted.begin(), sorted.end());
	// The median stands for the unlit map, since the few bright pixels of the pools hardly shift
	// it.
	const float median = sorted[sorted.size() / 2];
	// The lamps stand apart, so that few spots lie in reach of many: their pools cover about
	// one pixel in a hundred.
	const float bright = sorted[sorted.size() - sorted.size() / 100];
	// One pixel in a hundred is at least as light as the value picked above: of 200,000 sorted
	// pixels it is the one at index 198,000. With a median of 20 it has to be above 50.
	EXPECT_GT(bright, 2.0f * median + 10.0f) << "lamps light pools brighter than the night";
	EXPECT_LT(day_again.difference(day), 0.02f);
	viewer.session().press_key("q");
	EXPECT_EQ(viewer.session().wait_for_exit(), 0);
	EXPECT_EQ(viewer.log("errors.log"), "");
}

// The names become part of the test names and so of the copied screenshots. GoogleTest accepts
// just letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(Demo, DemoWorldNight,
	testing::Values(NightCase{"FullWorldWithShaders", DemoWorldSize::full, "high", 8},
		NightCase{"FixedFunction", DemoWorldSize::small, "low", small_world_zoom}),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(DemoWorldCase, CentreDragsAndTheWheelMoveTheCamera)
{
	const auto world = copy_demo_world(dir.path(), DemoWorldSize::small);
	DemoViewer viewer(world, "low", display);
	ASSERT_TRUE(viewer.session().wait_for_window());
	ASSERT_TRUE(viewer.load("F1", "Tallowmere at day"));
	// Each picture is compared with the one taken before it, so every action has to show an effect
	// of its own.
	const Screenshot corner = viewer.shot("corner");
	viewer.centre();
	ASSERT_TRUE(viewer.settle("Tallowmere"));
	const Screenshot centred = viewer.shot("centred");
	viewer.centre(small_world_zoom);
	ASSERT_TRUE(viewer.settle("Tallowmere"));
	const Screenshot zoomed = viewer.shot("zoomed");
	viewer.session().drag(1, 512, 384, 640, 300);
	ASSERT_TRUE(viewer.settle("Tallowmere"));
	const Screenshot panned = viewer.shot("panned");
	viewer.session().drag(3, 512, 384, 380, 330);
	ASSERT_TRUE(viewer.settle("Tallowmere"));
	const Screenshot rotated = viewer.shot("rotated");
	// This picture is compared with the first centred one, so centring has to undo the zoom, the
	// pan and the turn made since then.
	viewer.centre();
	ASSERT_TRUE(viewer.settle("Tallowmere"));
	const Screenshot centred_again = viewer.shot("centred-again");

	EXPECT_GT(centred.difference(corner), 0.05f) << "c";
	EXPECT_GT(zoomed.difference(centred), 0.2f) << "wheel";
	EXPECT_GT(panned.difference(zoomed), 0.2f) << "left drag";
	EXPECT_GT(rotated.difference(panned), 0.2f) << "right drag";
	EXPECT_LT(centred_again.difference(centred), 0.02f) << "c again";
	// Escape has to end the viewer in the same way as q does in the other tests, with exit code 0.
	viewer.session().press_key("Escape");
	EXPECT_EQ(viewer.session().wait_for_exit(), 0);
	EXPECT_EQ(viewer.log("errors.log"), "");
}

namespace
{
	// A driver as the environment variables shape it, and what the viewer must make of it. The
	// shaders flag tells whether the log must report a linked program.
	struct DriverCase
	{
		const char *name;
		const char *quality;
		EnvironmentChanges environment;
		std::vector<std::string> warnings;
		bool shaders;
		/// The driver lacks only what the engine makes up for: every world looks as it does on
		/// the full driver, and each warning is written once.
		bool same_picture = false;
	};

	void PrintTo(const DriverCase &c, std::ostream *out)
	{
		*out << c.name;
	}

	class DemoWorldDriver : public DemoWorldCase, public testing::WithParamInterface<DriverCase>
	{
	};

	// These strings must be defined before the table. Objects in one file are initialised in the
	// order of their definition, and the table copies them.
	const std::string no_quality_reflections =
		"Can`t use reflections, because at least medium material quality is needed.";
	const std::string no_quality_shadows =
		"Can`t use shadows, because at least medium material quality is needed.";

	// The shaders flag follows what is really used, so it is false for the low quality on a full
	// driver too. OpenGL 2.0 loses nothing and expects no warnings. Without framebuffer objects
	// the shaders stay and just reflections and shadows go.
	const DriverCase drivers[] = {
		{"Low", "low", {}, {}, false},
		{"Medium", "medium", {}, {}, true},
		{"High", "high", {}, {}, true},
		{"OpenGL13", "high", {{"MESA_GL_VERSION_OVERRIDE", "1.3"}},
			{"Can`t use shaders, because only OpenGL 1.3 is supported and not OpenGL 2.0.",
				"Need shaders for material quality high.", no_quality_reflections, no_quality_shadows},
			false},
		{"OpenGL15", "high", {{"MESA_GL_VERSION_OVERRIDE", "1.5"}},
			{"Can`t use shaders, because only OpenGL 1.5 is supported and not OpenGL 2.0.",
				"Need shaders for material quality high.", no_quality_reflections, no_quality_shadows},
			false},
		{"OpenGL20", "high", {{"MESA_GL_VERSION_OVERRIDE", "2.0"}}, {}, true},
		{"NoFrameOrVertexBufferObjects", "high",
			{{"MESA_EXTENSION_OVERRIDE", "-GL_EXT_framebuffer_object -GL_ARB_vertex_buffer_object"}},
			{"Can`t use reflections, because 'GL_EXT_framebuffer_object' extension is missing.",
				"Can`t use shadows, because 'GL_EXT_framebuffer_object' extension is missing."},
			true},
		// Without S3TC the DXT textures came out blank, and no log said why.
		{"NoS3tc", "high", {{"MESA_EXTENSION_OVERRIDE", "-GL_EXT_texture_compression_s3tc"}},
			{"Can`t use S3TC compressed textures, because 'GL_EXT_texture_compression_s3tc' extension "
			 "is missing or switched off: their images are uploaded as uncompressed RGBA texels."},
			true, true},
	};

	const std::pair<const char *, const char *> demo_worlds[] = {{"F1", "Tallowmere at day"},
		{"F3", "Tallowmere (static instancing) at day"}, {"F2", "Height map at day"}};

	/// Each world of `demo_worlds` as the viewer draws it after its key.
	std::vector<Screenshot> draw_every_world(DemoViewer &viewer, const std::string &prefix)
	{
		std::vector<Screenshot> shots;
		for (const auto &[key, caption] : demo_worlds)
		{
			SCOPED_TRACE(key);
			// An ASSERT cannot be used in a function that returns a value. A failed load is
			// recorded, and its picture is taken all the same, so the index of a picture remains
			// the index of its world.
			EXPECT_TRUE(viewer.load(key, caption, small_world_zoom)) << viewer.log("errors.log");
			// The prefix keeps the pictures of a second viewer in the same test apart from those
			// of the first.
			shots.push_back(viewer.shot(prefix + key));
		}
		return shots;
	}

	std::size_t count_lines(const std::string &log, const std::string &line)
	{
		const auto lines = lines_of(log);
		return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
	}
}

// Every quality's configuration renders, and on older drivers the viewer drops what they
// cannot do (with the warnings) and still draws each world.
TEST_P(DemoWorldDriver, FallsBackAsConfiguredAndDrawsEveryWorld)
{
	const DriverCase &c = GetParam();
	const auto world = copy_demo_world(dir.path(), DemoWorldSize::small);
	DemoViewer viewer(world, c.quality, display, c.environment);
	ASSERT_TRUE(viewer.session().wait_for_window()) << viewer.session().standard_error();
	ASSERT_TRUE(viewer.settle("Tallowmere at day")) << viewer.log("errors.log");
	const Screenshot sky = viewer.shot("sky");
	const std::vector<Screenshot> shots = draw_every_world(viewer, "");
	for (std::size_t i = 0; i < shots.size(); ++i)
	{
		SCOPED_TRACE(demo_worlds[i].first);
		EXPECT_GT(shots[i].difference(sky), 0.3f);
	}
	viewer.session().press_key("q");
	EXPECT_EQ(viewer.session().wait_for_exit(), 0);
	EXPECT_EQ(viewer.log("errors.log"), "");

	const std::string warnings = viewer.log("warnings.log");
	// The expected lines have to be there, but further warnings do not fail the test. For the rows
	// with the same picture each line must also appear exactly once, although three worlds were
	// loaded.
	for (const auto &warning : c.warnings)
	{
		EXPECT_TRUE(has_line(warnings, warning)) << warning << " in\n" << warnings;
		if (c.same_picture)
		{
			EXPECT_EQ(count_lines(warnings, warning), 1u) << warning;
		}
	}
	const bool linked = viewer.log("infos.log").find("Program link successful") != std::string::npos;
	// Works in both directions: it catches shaders that were dropped without need, and shaders
	// that are used where they should be off.
	EXPECT_EQ(linked, c.shaders);
	if (!c.same_picture)
	{
		return;
	}
	// The same world, quality and display but without the environment changes, so that the driver
	// is the one difference between the two sets of pictures.
	DemoViewer full(world, c.quality, display);
	ASSERT_TRUE(full.session().wait_for_window()) << full.session().standard_error();
	const std::vector<Screenshot> reference = draw_every_world(full, "full-driver-");
	full.session().press_key("q");
	EXPECT_EQ(full.session().wait_for_exit(), 0);
	for (std::size_t i = 0; i < shots.size(); ++i)
	{
		SCOPED_TRACE(demo_worlds[i].first);
		EXPECT_LT(shots[i].difference(reference[i]), 0.01f);
	}
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoWorldDriver, testing::ValuesIn(drivers),
	[](const auto &info) { return std::string(info.param.name); });

namespace
{
	struct BadDataCase
	{
		const char *name;
		// A plain function pointer is enough, because a lambda without captures converts to one,
		// even with an auto parameter.
		void (*spoil)(const std::filesystem::path &world);
		/// Pressed once the window is there; empty when the configuration already fails.
		const char *key;
		const char *message;
	};

	void PrintTo(const BadDataCase &c, std::ostream *out)
	{
		*out << c.name;
	}

	std::string read(const std::filesystem::path &file)
	{
		return loamwick::test::read_file(file);
	}

	void write(const std::filesystem::path &file, const std::string &bytes)
	{
		// The unnamed stream is closed at the end of this statement, so the file is complete
		// before the viewer starts. Truncating matters for the shortened mesh, whose old end would
		// otherwise remain.
		std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
	}

	class DemoWorldBadData : public DemoWorldCase, public testing::WithParamInterface<BadDataCase>
	{
	};

	const BadDataCase bad_data[] = {
		{"MissingMap", [](const auto &w) { std::filesystem::remove(w / "data/maps/startmap.gvx"); },
			"F1", "Can`t find file 'maps/startmap.gvx'."},
		{"WrongMagic",
			[](const auto &w) {
				const auto map = w / "data/maps/startmap.gvx";
				// Exchanges the first four bytes and keeps the length, so nothing but the magic
				// number is wrong.
				write(map, "vrog" + read(map).substr(4));
			},
			"F1", "File 'maps/startmap.gvx' has wrong magic number."},
		{"TruncatedMesh",
			[](const auto &w) {
				// The floor tile's header stays, its vertices are cut after 100 bytes.
				const auto mesh = w / "data/3dobjects/structures/wall1.q3d";
				// 65 bytes of header and 100 of vertices make 165, while the 9 records of 32 bytes
				// need 288 and so a file of at least 353.
				write(mesh, read(mesh).substr(0, 165));
			},
			"F1",
			"File '3dobjects/structures/wall1.q3d' of 165 bytes is too small for its 9 vertex "
			"records of 32 bytes at offset 65."},
		{"UnsupportedZipMethod",
			[](const auto &w) {
				loamwick::formats::ZipWriter zip;
				zip.add_stored("textures/sand.png", read(w / "data/textures/sand.png"));
				// The method number of this entry is what must be refused. The entry before it is
				// a stored one with the content of a real texture.
				zip.add({.name = "textures/water.dds", .content = "DDS ", .method = 12});
				zip.write_file(w / "update.zip");
			},
			nullptr, "Unsupported compression method 12 in zip file '../update.zip'."},
		{"DdsWithAWrongHeader",
			[](const auto &w) {
				const auto dds = w / "data/textures/grass.dds";
				std::string bytes = read(dds);
				// The size of the header is a little-endian number right after the four bytes of
				// the magic. The correct 124 fits into its lowest byte, so changing that byte
				// alone makes it 100.
				bytes[4] = 100;
				write(dds, bytes);
			},
			"F1",
			"File 'textures/grass.dds' is invalid. Size of header is 100 bytes, but must be 124 "
			"bytes for valid DDS files."},
	};
}

// Each broken file ends the viewer with exactly its message in "errors.log" and exit code 0.
TEST_P(DemoWorldBadData, EndsTheViewerWithItsMessage)
{
	const BadDataCase &c = GetParam();
	const auto world = copy_demo_world(dir.path(), DemoWorldSize::small);
	// The damage is done to this test's own copy and before the viewer starts, so the viewer never
	// sees the intact file.
	c.spoil(world);
	DemoViewer viewer(world, "low", display);
	// Without a key the configuration itself fails, and there may never be a window to wait for.
	if (c.key != nullptr)
	{
		ASSERT_TRUE(viewer.session().wait_for_window()) << viewer.log("errors.log");
		viewer.session().press_key(c.key);
	}
	// The exit code is 0 even though the viewer gave up, so the log is what tells a failure from a
	// normal end.
	EXPECT_EQ(viewer.session().wait_for_exit(60s), 0);
	const auto errors = lines_of(viewer.log("errors.log"));
	// Stops the test if there is no line, since the checks below use the first one.
	ASSERT_EQ(errors.size(), 1u) << viewer.log("errors.log");
	EXPECT_TRUE(errors[0].starts_with("EXTENDED EXCEPTION(")) << errors[0];
	// The start and the end of the line are fixed; what stands between them is not compared.
	EXPECT_TRUE(errors[0].ends_with(std::string(": ") + c.message)) << errors[0];
	EXPECT_EQ(viewer.session().standard_error(), "");
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoWorldBadData, testing::ValuesIn(bad_data),
	[](const auto &info) { return std::string(info.param.name); });
