#include "e2e/harness/demo_world.hpp"
#include "e2e/harness/screenshot.hpp"
#include "e2e/harness/viewer_session.hpp"
#include "e2e/harness/virtual_display.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

using namespace loamwick::e2e;
using loamwick::test::ScopedDir;

namespace
{
	const std::string nothing_selected = "Click an object";

	struct Spot
	{
		int x = 0;
		int y = 0;
		/// The caption after a click there, without the time of day.
		std::string named;
	};

	// The mean change of brightness in the square of 2 × radius + 1 pixels around (x, y).
	float change_around(const Screenshot &a, const Screenshot &b, int x, int y, int radius = 8)
	{
		float sum = 0.0f;
		int count = 0;
		for (int v = y - radius; v <= y + radius; ++v)
		{
			for (int u = x - radius; u <= x + radius; ++u)
			{
				sum += std::fabs(a.luminance(u, v) - b.luminance(u, v));
				++count;
			}
		}
		return sum / static_cast<float>(count);
	}

	// The example built against the installed package, on a copy of the small demo world at low
	// quality: picking is the same at every quality, and the sanitized build draws the higher ones
	// too slowly for a click to come back within the caption's timeout.
	class TilePicker : public testing::Test
	{
	protected:
		TilePicker()
			: world(copy_demo_world(dir.path() / "world", DemoWorldSize::small)),
			  picker(LOAMWICK_TILE_PICKER_PROGRAM, world / "low", &display)
		{
		}

		void SetUp() override
		{
			ASSERT_TRUE(picker.wait_for_window()) << picker.standard_error();
			ASSERT_TRUE(picker.wait_for_caption(
				[](const std::string &text) { return text.starts_with(nothing_selected); }, 60s))
				<< picker.caption() << picker.standard_error();
		}

		// Clicks at (x, y) and returns what the caption names there. A right click lets go of
		// the selection first, so that every click changes the caption, even to the same name.
		std::string click_at(int x, int y)
		{
			picker.move_pointer(x, y);
			picker.click(3);
			EXPECT_TRUE(picker.wait_for_caption(
				[](const std::string &text) { return text.starts_with(nothing_selected); }));
			picker.click(1);
			std::string caption;
			EXPECT_TRUE(picker.wait_for_caption([&](const std::string &text) {
				caption = text;
				return !text.starts_with(nothing_selected);
			})) << "the click at " << x << ", " << y << " changed nothing";
			return caption.substr(0, caption.find("  -  "));
		}

		// The first spot of a coarse grid over the window whose click satisfies the test.
		std::optional<Spot> find_spot(const std::function<bool(const std::string &)> &wanted)
		{
			for (int y = 96; y < VirtualDisplay::height; y += 64)
			{
				for (int x = 32; x < VirtualDisplay::width; x += 64)
				{
					const std::string named = click_at(x, y);
					if (wanted(named))
					{
						return Spot{x, y, named};
					}
				}
			}
			return std::nullopt;
		}

		Screenshot shot(const std::string &name)
		{
			const auto png = dir.path() / (name + ".png");
			if (!picker.capture_screen(png))
			{
				throw std::runtime_error("could not capture the screen for '" + name + "'");
			}
			return Screenshot(png);
		}

		// Captures the screen until the picture satisfies the test; the last capture on timeout.
		Screenshot shot_until(const std::string &name, const std::function<bool(const Screenshot &)> &test)
		{
			const auto deadline = std::chrono::steady_clock::now() + 30s;
			Screenshot picture = shot(name);
			while (!test(picture) && std::chrono::steady_clock::now() < deadline)
			{
				std::this_thread::sleep_for(100ms);
				picture = shot(name);
			}
			return picture;
		}

		ScopedDir dir{"tile-picker-"};
		VirtualDisplay display;
		std::filesystem::path world;
		ViewerSession picker;
	};

	bool names_a_house(const std::string &named)
	{
		return named.starts_with("house");
	}
}

TEST_F(TilePicker, ClickingAHouseNamesItAndItsTile)
{
	const auto house = find_spot(names_a_house);
	ASSERT_TRUE(house) << "no click named a house";
	// "house2 at tile (5, 9)": the small world's houses stand on its 16 × 16 tiles.
	int tile_x = -1;
	int tile_y = -1;
	char mesh = 0;
	ASSERT_EQ(std::sscanf(house->named.c_str(), "house%c at tile (%d, %d)", &mesh, &tile_x, &tile_y), 3)
		<< house->named;
	EXPECT_TRUE(tile_x >= 0 && tile_x < 16 && tile_y >= 0 && tile_y < 16) << house->named;
	EXPECT_TRUE(picker.caption().ends_with("  -  day")) << picker.caption();

	// The name stays until the next click; a click elsewhere names something else.
	picker.press_key("n");
	EXPECT_TRUE(picker.wait_for_caption(house->named + "  -  night"));
	const auto other = find_spot([](const std::string &named) { return !names_a_house(named); });
	ASSERT_TRUE(other);
	EXPECT_NE(other->named, house->named);
}

TEST_F(TilePicker, HoveringOverAHouseHighlightsItUntilThePointerLeaves)
{
	const auto house = find_spot(names_a_house);
	ASSERT_TRUE(house) << "no click named a house";
	// Somewhere well away from the house: what it highlights does not reach the house's pixels.
	const auto away = find_spot([&](const std::string &named) { return !names_a_house(named); });
	ASSERT_TRUE(away);

	// The pointer rests away from the house: once two captures agree there, the frame shows it.
	picker.move_pointer(away->x, away->y);
	Screenshot before = shot("settling");
	before = shot_until("before", [&](const Screenshot &now) {
		const bool settled = change_around(before, now, house->x, house->y) < 1.0f;
		before = now;
		return settled;
	});
	ASSERT_FALSE(before.empty());

	picker.move_pointer(house->x, house->y);
	const Screenshot hovered = shot_until("hovered", [&](const Screenshot &now) {
		return change_around(before, now, house->x, house->y) > 20.0f;
	});
	EXPECT_GT(change_around(before, hovered, house->x, house->y), 20.0f)
		<< "the house under the pointer looks as before";

	picker.move_pointer(away->x, away->y);
	const Screenshot left = shot_until("left", [&](const Screenshot &now) {
		return change_around(before, now, house->x, house->y) < 2.0f;
	});
	EXPECT_LT(change_around(before, left, house->x, house->y), 2.0f)
		<< "the house keeps its highlight after the pointer left it";
}
