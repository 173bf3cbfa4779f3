/*
 * Starts the viewer as a program of its own on a virtual display and judges it from outside: by
 * caption, screenshot, exit code, log files and standard error. The windowed tests run it in the
 * fixture's temporary directory, wait for the window before sending input, and read errors.log
 * after the exit. A failed load and a failed start also end with exit code 0, so those tests must
 * look at the error log or standard error to tell them from a normal end.
 */
#include "e2e/harness/log_lines.hpp"
#include "e2e/harness/viewer_session.hpp"
#include "e2e/harness/virtual_display.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace loamwick::e2e;
using loamwick::test::ScopedDir;

namespace
{
	// "Tallowmere at day\tfps 59.9": the caption of a measured frame rate.
	bool shows_frame_rate(const std::string &caption)
	{
		const std::string prefix = "Tallowmere at day\tfps ";
		if (!caption.starts_with(prefix))
		{
			return false;
		}
		// The number must be the last thing in the caption: reading "59.9" runs into the end and
		// sets eof, while "59.9 x" leaves a rest and is refused.
		std::istringstream rate(caption.substr(prefix.size()));
		float fps = 0.0f;
		return rate >> fps && rate.eof() && fps > 0.0f;
	}

	// One line: one of the given beginnings, the SDL error text, "." and a line feed.
	bool is_start_failure(const std::string &text, const std::vector<std::string> &beginnings)
	{
		// The first line feed must also be the last character, so "a.\nb.\n" fails: its first one
		// is at 2, not at 5.
		if (text.size() < 2 || !text.ends_with(".\n") || text.find('\n') != text.size() - 1)
		{
			return false;
		}
		for (const auto &beginning : beginnings)
		{
			// The 2 stands for the closing "." and line feed, so a beginning with no error text
			// behind it does not count.
			if (text.starts_with(beginning) && text.size() > beginning.size() + 2)
			{
				return true;
			}
		}
		return false;
	}

	// Bytes 00 00 04 00 give 0x400, which is 1024. The cast keeps a byte of 0x80 or more from
	// being sign-extended over the higher bits. The caller must make sure that four bytes follow
	// at.
	std::uint32_t big_endian(const std::string &bytes, std::size_t at)
	{
		std::uint32_t value = 0;
		for (std::size_t i = 0; i < 4; ++i)
		{
			value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
		}
		return value;
	}

	// The data is copied in the constructor's body, when dir already exists. Sessions are locals
	// of the tests, so they end before the display and the directory go.
	class ViewerEndToEnd : public testing::Test
	{
	protected:
		ViewerEndToEnd() { copy_viewer_data(dir.path()); }

		ScopedDir dir{"viewer-"};
		VirtualDisplay display;
	};
}

TEST_F(ViewerEndToEnd, WindowOpensAsNoMapThenShowsTheFrameRate)
{
	ViewerSession viewer(dir.path(), &display);
	ASSERT_TRUE(viewer.wait_for_window()) << viewer.standard_error();
	EXPECT_EQ(viewer.caption(), "No map");
	const auto infos = lines_of(viewer.log("infos.log"));
	ASSERT_FALSE(infos.empty());
	EXPECT_EQ(infos.front(), "Using 'release' mode.");

	const auto png = dir.path() / "screen.png";
	ASSERT_TRUE(viewer.capture_screen(png));
	const std::string bytes = loamwick::test::read_file(png);
	// A PNG holds its width at byte 16 and its height at byte 20, four bytes each, so 24 bytes are
	// needed before the checks below may index. Byte 0 is not a letter, hence the name from byte
	// 1.
	ASSERT_GE(bytes.size(), 24u);
	EXPECT_EQ(bytes.substr(1, 3), "PNG");
	EXPECT_EQ(big_endian(bytes, 16), 1024u);
	EXPECT_EQ(big_endian(bytes, 20), 768u);

	EXPECT_TRUE(viewer.wait_for_caption(shows_frame_rate, 5s)) << viewer.caption();
	viewer.press_key("q");
	EXPECT_EQ(viewer.wait_for_exit(), 0);
	EXPECT_EQ(viewer.log("errors.log"), "");
}

TEST_F(ViewerEndToEnd, MouseAndKeysBeforeAnyWorldKeepItRunning)
{
	ViewerSession viewer(dir.path(), &display);
	ASSERT_TRUE(viewer.wait_for_window()) << viewer.standard_error();
	viewer.drag(1, 500, 400, 560, 330);
	viewer.drag(3, 500, 400, 470, 420);
	viewer.click(4);
	viewer.click(5);
	viewer.click(2);
	for (const char *key : {"c", "n", "d", "a", "space"})
	{
		viewer.press_key(key);
	}
	// One measuring interval later the loop still runs.
	EXPECT_TRUE(viewer.wait_for_caption(
		[](const std::string &caption) { return caption.starts_with("Tallowmere at day"); }, 5s))
		<< viewer.caption();
	// A wait of 0 ms only polls: an empty result means that the process has not ended.
	EXPECT_FALSE(viewer.wait_for_exit(0ms).has_value());
	viewer.press_key("Escape");
	EXPECT_EQ(viewer.wait_for_exit(), 0);
	EXPECT_EQ(viewer.log("errors.log"), "");
}

TEST_F(ViewerEndToEnd, F1WithNothingLoadableEndsThroughTheErrorLog)
{
	ViewerSession viewer(dir.path(), &display);
	ASSERT_TRUE(viewer.wait_for_window()) << viewer.standard_error();
	viewer.press_key("F1");
	EXPECT_EQ(viewer.wait_for_exit(), 0);
	const auto errors = lines_of(viewer.log("errors.log"));
	ASSERT_EQ(errors.size(), 1u) << viewer.log("errors.log");
	EXPECT_TRUE(errors[0].starts_with("EXTENDED EXCEPTION(")) << errors[0];
	EXPECT_NE(errors[0].find("'maps/startmap.gvx'"), std::string::npos) << errors[0];
	EXPECT_EQ(viewer.standard_error(), "");
}

namespace
{
	struct Ending
	{
		const char *name;
		void (*end)(ViewerSession &);
	};

	// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
	// Ending.
	void PrintTo(const Ending &ending, std::ostream *out)
	{
		*out << ending.name;
	}

	class ViewerEnding : public ViewerEndToEnd, public testing::WithParamInterface<Ending>
	{
	};

	// The lambdas capture nothing and so convert to plain function pointers. A failed ASSERT_TRUE
	// leaves only its lambda; the test still goes on to wait for the exit.
	const Ending endings[] = {
		{"q", [](ViewerSession &v) { v.press_key("q"); }},
		{"Escape", [](ViewerSession &v) { v.press_key("Escape"); }},
		{"CloseRequest", [](ViewerSession &v) { ASSERT_TRUE(v.request_close()); }},
		{"Sigterm", [](ViewerSession &v) { ASSERT_TRUE(v.terminate()); }},
	};
}

TEST_P(ViewerEnding, EndsWithExitCodeZero)
{
	ViewerSession viewer(dir.path(), &display);
	ASSERT_TRUE(viewer.wait_for_window()) << viewer.standard_error();
	GetParam().end(viewer);
	EXPECT_EQ(viewer.wait_for_exit(), 0);
	EXPECT_EQ(viewer.log("errors.log"), "");
	EXPECT_EQ(viewer.standard_error(), "");
}

// The names become part of the test names, where GoogleTest takes only letters, digits and
// underscores, without duplicates.
INSTANTIATE_TEST_SUITE_P(Viewer, ViewerEnding, testing::ValuesIn(endings),
	[](const testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });

TEST(ViewerWithoutDisplay, ReportsTheSdlFailureOnStandardErrorAndExitsWithZero)
{
	ScopedDir dir("no-display-");
	ViewerSession viewer(dir.path(), nullptr);
	EXPECT_EQ(viewer.wait_for_exit(), 0);
	EXPECT_TRUE(is_start_failure(viewer.standard_error(), {"Could not initialize SDL: "}))
		<< viewer.standard_error();
	// A start that fails this early must not leave even an empty log behind.
	for (const char *log : {"infos.log", "warnings.log", "errors.log"})
	{
		EXPECT_FALSE(std::filesystem::exists(dir.path() / log)) << log;
	}
}

TEST(ViewerWithoutDisplay, AnyVideoDriverFailsOnStandardErrorAndExitsWithZero)
{
	ScopedDir dir("no-display-driver-");
	ViewerSession viewer(dir.path(), nullptr, {{"SDL_VIDEODRIVER", std::nullopt}});
	EXPECT_EQ(viewer.wait_for_exit(), 0);
	EXPECT_TRUE(is_start_failure(viewer.standard_error(),
		{"Could not initialize SDL: ", "Video query failed: ", "Video mode set failed: "}))
		<< viewer.standard_error();
	EXPECT_FALSE(std::filesystem::exists(dir.path() / "infos.log"));
}
