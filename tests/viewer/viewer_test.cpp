/*
 * Checks the parts of the viewer that need neither init nor an OpenGL context: the starting
 * camera, wheel zoom, right drag, the keys that only switch flags, and the caption text. Each case
 * feeds events straight to the handlers of a default-constructed viewer and compares its getters.
 * One test reads the log in the working directory instead.
 */
#include "viewer.hpp"

#include "sdl_events.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using loamwick::Vec3;
using loamwick::Viewer;

namespace
{
	using loamwick::test::button_down;
	using loamwick::test::motion;

	// The tests compare this exactly. 0.01f is widened only after rounding to float, and product
	// and exponential stay in long double, so the result is rounded once, at the end: zoom 400
	// gives about e^4 = 54.598.
	float expected_distance(float zoom)
	{
		return static_cast<float>(
			std::exp(static_cast<long double>(zoom) * static_cast<long double>(0.01f)));
	}
}

TEST(Viewer, StartsAtTheInitialCamera)
{
	const Viewer viewer;
	EXPECT_EQ(viewer.get_position(), Vec3(0, 0, 0));
	EXPECT_EQ(viewer.get_rotation_z(), 135.0f);
	EXPECT_EQ(viewer.get_rotation_x(), 30.0f);
	EXPECT_EQ(viewer.get_zoom(), 400.0f);
	EXPECT_EQ(viewer.get_distance(), expected_distance(400.0f));
	EXPECT_NEAR(viewer.get_distance(), 54.598f, 0.001f);
	EXPECT_TRUE(viewer.is_running());
	EXPECT_TRUE(viewer.is_camera_changed());
	EXPECT_EQ(viewer.get_caption(), "");
}

TEST(Viewer, FirstSceneInitialisesTheLibraryOnce)
{
	{
		const Viewer first;
		const Viewer second;
	}
	const Viewer third;
	const std::string infos = loamwick::test::read_file("infos.log");
	const std::string once = "Using 'release' mode.\nUsing 'DDS Codec'.\nUsing 'J2k Codec'.\n"
							 "Using 'SDL Codec'.\nUsing 'dir'.\nUsing 'zip'.\n";
	const auto first = infos.find(once);
	ASSERT_NE(first, std::string::npos) << infos;
	// The search starts one character after the first match, which it would otherwise find again.
	// The last line of the block is looked for after its end, so a partial repeat shows too.
	EXPECT_EQ(infos.find("Using 'release' mode.", first + 1), std::string::npos) << infos;
	EXPECT_EQ(infos.find("Using 'zip'.", first + once.size()), std::string::npos) << infos;
}

TEST(Viewer, WheelZoomsInStepsOfFiveWithinItsClamps)
{
	struct Case
	{
		const char *name;
		Uint8 wheel;
		int steps;
		float zoom;
	};
	// From the starting zoom of 400, 20 steps make 300 or 500. Unclamped, 500 steps in would reach
	// -2100 and 3000 steps out 15400.
	const Case cases[] = {
		{"twenty steps in", SDL_BUTTON_WHEELUP, 20, 300.0f},
		{"far in stops at 10", SDL_BUTTON_WHEELUP, 500, 10.0f},
		{"twenty steps out", SDL_BUTTON_WHEELDOWN, 20, 500.0f},
		{"far out stops at 10000", SDL_BUTTON_WHEELDOWN, 3000, 10000.0f},
	};
	for (const auto &c : cases)
	{
		Viewer viewer;
		for (int i = 0; i < c.steps; ++i)
		{
			viewer.handle_mouse_button_down(button_down(c.wheel));
		}
		EXPECT_EQ(viewer.get_zoom(), c.zoom) << c.name;
		EXPECT_TRUE(viewer.is_camera_changed()) << c.name;
		// At zoom 10000 the helper would convert e^100 to float, which is out of range, so that
		// distance is left to the next test.
		if (c.zoom < 8000.0f)
		{
			EXPECT_EQ(viewer.get_distance(), expected_distance(c.zoom)) << c.name;
		}
	}
}

TEST(Viewer, DistanceAtTheClampsStaysFinite)
{
	Viewer viewer;
	// 78 steps take the zoom from 400 to 10; the rest must change nothing.
	for (int i = 0; i < 100; ++i)
	{
		viewer.handle_mouse_button_down(button_down(SDL_BUTTON_WHEELUP));
	}
	EXPECT_NEAR(viewer.get_distance(), std::exp(0.1f), 1e-6f);
	// 1998 steps lead from 10 to 10000, so 2000 reach the upper clamp.
	for (int i = 0; i < 2000; ++i)
	{
		viewer.handle_mouse_button_down(button_down(SDL_BUTTON_WHEELDOWN));
	}
	// e^100 is beyond every float.
	EXPECT_EQ(viewer.get_distance(), std::numeric_limits<float>::max());
}

TEST(Viewer, RightDragRotatesAThirdDegreePerPixel)
{
	Viewer viewer;
	viewer.handle_mouse_button_down(button_down(SDL_BUTTON_RIGHT, 100, 200));
	viewer.handle_mouse_motion(motion(SDL_BUTTON(SDL_BUTTON_RIGHT), 70, 200));
	EXPECT_FLOAT_EQ(viewer.get_rotation_z(), 145.0f);
	EXPECT_FLOAT_EQ(viewer.get_rotation_x(), 30.0f);
	// Measured from the press at (100, 200), not from the previous motion: 300 pixels each way are
	// 100 degrees, so 135 becomes 35 and 30 becomes -70.
	viewer.handle_mouse_motion(motion(SDL_BUTTON(SDL_BUTTON_RIGHT), 400, 500));
	EXPECT_FLOAT_EQ(viewer.get_rotation_z(), 35.0f);
	// Neither rotation is wrapped or clamped.
	EXPECT_FLOAT_EQ(viewer.get_rotation_x(), -70.0f);
	EXPECT_EQ(viewer.get_position(), Vec3(0, 0, 0));
}

TEST(Viewer, MiddleButtonNeitherStartsADragNorZooms)
{
	Viewer viewer;
	viewer.handle_mouse_button_down(button_down(SDL_BUTTON_RIGHT, 100, 100));
	viewer.handle_mouse_button_down(button_down(SDL_BUTTON_MIDDLE, 10, 10));
	// Back at the point of the right press, so no turn. Had the middle press moved the start to
	// (10, 10), the 90 pixels would have turned the view by 30 degrees.
	viewer.handle_mouse_motion(motion(SDL_BUTTON(SDL_BUTTON_RIGHT), 100, 100));
	EXPECT_EQ(viewer.get_rotation_z(), 135.0f);
	EXPECT_EQ(viewer.get_zoom(), 400.0f);
}

TEST(Viewer, DayAndNightBeforeAnyWorldOnlySwitchTheFlag)
{
	Viewer viewer;
	viewer.handle_key_down(SDLK_n);
	EXPECT_FALSE(viewer.is_day());
	viewer.handle_key_down(SDLK_d);
	EXPECT_TRUE(viewer.is_day());
	EXPECT_TRUE(viewer.is_running());
}

TEST(Viewer, EscapeAndQStopTheLoopOtherKeysAreIgnored)
{
	for (const int key : {SDLK_ESCAPE, SDLK_q})
	{
		// A new viewer for each key, since one already stopped could not show that the second key
		// stops it.
		Viewer viewer;
		viewer.handle_key_down(key);
		EXPECT_FALSE(viewer.is_running()) << key;
	}
	Viewer viewer;
	for (const int key : {SDLK_a, SDLK_F4, SDLK_SPACE, SDLK_RETURN, SDLK_UP})
	{
		viewer.handle_key_down(key);
	}
	EXPECT_TRUE(viewer.is_running());
	EXPECT_TRUE(viewer.is_day());
	EXPECT_EQ(viewer.get_zoom(), 400.0f);
}

TEST(Viewer, CaptionNamesTheWorldTheLightAndTheFrameRate)
{
	struct Case
	{
		bool height_map;
		bool static_instancing;
		bool day;
		float fps;
		const char *caption;
	};
	// The rate has six significant digits and no trailing zeros, with an exponent once the number
	// needs it: 59.94006 gives 59.9401 and 12345678 gives 1.23457e+07.
	const Case cases[] = {
		{false, false, true, 0.0f, "Tallowmere at day\tfps 0"},
		{false, false, false, 59.94006f, "Tallowmere at night\tfps 59.9401"},
		{false, true, true, 1234.5678f, "Tallowmere (static instancing) at day\tfps 1234.57"},
		{true, false, true, 0.999001f, "Height map at day\tfps 0.999001"},
		{true, true, false, 12345678.0f, "Height map (static instancing) at night\tfps 1.23457e+07"},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(loamwick::format_caption(c.height_map, c.static_instancing, c.day, c.fps),
			c.caption);
	}
}
