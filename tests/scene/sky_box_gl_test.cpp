// The sky by day and by night, read back from the frame: the night darkens it, and day brings
// back the very same pixels.
#include "loamwick/gl/opengl.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/scene/sky_box.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace loamwick;

namespace
{
	class SkyBoxGlTest : public test::SceneGlTest
	{
	protected:
		// Draws one frame under the given light and reads it back as four bytes a pixel. The
		// daylight is set before the draw, so the pixels show the new state.
		std::vector<std::uint8_t> frame_at(bool day)
		{
			scene->set_daylight(day);
			scene->draw(true);
			std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
			// Rows are written without padding, which is what the size of the vector counts on.
			glPixelStorei(GL_PACK_ALIGNMENT, 1);
			glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
			return pixels;
		}

		// Compares each channel of each pixel with a tolerance of 1, so that rounding on the way
		// to the frame does not fail the test. An empty vector would pass.
		static bool all_of_colour(const std::vector<std::uint8_t> &pixels, const Pixel &colour)
		{
			for (std::size_t i = 0; i < pixels.size(); i += 4)
			{
				for (std::size_t c = 0; c < 4; ++c)
				{
					if (std::abs(pixels[i + c] - colour[c]) > 1)
					{
						return false;
					}
				}
			}
			return true;
		}
	};

	struct NightCase
	{
		const char *name;
		bool night_sky_material;
		test::SceneGlTest::Pixel night;
	};

	// Adding 0.5 makes the truncating cast round to nearest: a tint of 0.25, say, would give 63.75
	// and so 64, not 63.
	constexpr auto tinted_blue = static_cast<std::uint8_t>(255 * SkyBox::night_tint.z + 0.5f);
	const NightCase night_cases[] = {
		{"DaySkyTinted", false, {0, 0, tinted_blue, 255}},
		{"NightSkyOfTheWorld", true, {20, 24, 40, 255}},
	};
}

TEST_F(SkyBoxGlTest, NightDarkensTheSkyAndDayBringsBackTheSamePixels)
{
	for (const auto &c : night_cases)
	{
		SCOPED_TRACE(c.name);
		test::SceneData::Options options;
		options.night_sky_material = c.night_sky_material;
		load(options);
		scene->update();

		const auto day = frame_at(true);
		EXPECT_TRUE(all_of_colour(day, test::sky_blue)) << "the day sky as the material draws it";
		EXPECT_TRUE(all_of_colour(frame_at(false), c.night));
		EXPECT_EQ(frame_at(true), day) << "byte for byte";
	}
}
