/*
 * Checks the tool's decode command by turning image files into PNGs and comparing their texels
 * with known ones. The expected texels come from ImageMagick for files it can write, from
 * hand-computed values for raw DDS layouts, and from the source pictures for mip levels and cube
 * faces. Nearly all comparisons go through decoded(), which runs the tool and has ImageMagick read
 * the PNG back as RGBA bytes. Requests that cannot be met are run directly, to look at the exit
 * code, the message and the absence of output.
 */
#include "tool_run.hpp"

#include "formats/dds_writer.hpp"
#include "formats/image_writers.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstring>

using loamwick::formats::DdsFile;
using loamwick::formats::DdsPixelFormat;
using loamwick::formats::RgbaImage;
using loamwick::test::ScopedDir;
using loamwick::test::ToolRun;
using loamwick::test::magick_rgba;
using loamwick::test::quoted;
using loamwick::test::run_shell;
using loamwick::test::run_tool;

namespace
{
	// Every texel different, alpha included, at a size whose rows need padding in most layouts.
	RgbaImage varied_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed)
	{
		// The same seed gives the same picture, so failures can be repeated. Bits 16 to 23 of the
		// state are used because the lowest bits of such a generator repeat after short periods.
		// Seed 5 makes the state 1222621274, whose first byte is 223.
		RgbaImage image(width, height);
		std::uint32_t state = seed;
		for (auto &byte : image.pixels)
		{
			state = state * 1103515245 + 12345;
			byte = static_cast<std::uint8_t>(state >> 16);
		}
		return image;
	}

	std::string as_bytes(const RgbaImage &image)
	{
		return {image.pixels.begin(), image.pixels.end()};
	}

	std::string colours_only(const std::string &rgba)
	{
		std::string rgb;
		for (std::size_t i = 0; i < rgba.size(); ++i)
		{
			// Alpha is the fourth byte of each texel, so the 364 bytes of a 13 × 7 picture shrink
			// to 273.
			if (i % 4 != 3)
			{
				rgb += rgba[i];
			}
		}
		return rgb;
	}

	/// Decodes a file with the tool and gives the PNG's texels as ImageMagick reads them.
	std::string decoded(const ScopedDir &dir, const std::filesystem::path &file,
		const std::string &options = "")
	{
		// The extension is added to the full name: picture.bmp becomes picture.bmp.png and cannot
		// overwrite the picture.png lying beside it.
		const auto png = dir.path() / (file.filename().string() + ".png");
		const ToolRun run = run_tool(dir, "decode " + quoted(file) + " " + quoted(png) + " " + options);
		EXPECT_EQ(run.exit_code, 0) << run.err;
		// A failed run yields an empty string, so ImageMagick is not asked to read a PNG that may
		// not exist.
		return run.exit_code == 0 ? magick_rgba(dir, png) : std::string();
	}

	struct MagickCase
	{
		const char *file;
		/// ImageMagick's operators that turn the source picture into the file.
		const char *operators;
		/// Read through SDL_image, whose pictures the engine keeps bottom row first.
		bool bottom_row_first;
		/// The engine makes up the alpha of pictures without one.
		bool compare_alpha;
	};
}

TEST(LoamwickToolDecode, MatchesImageMagicksDecodingOfTheFilesItWrites)
{
	const MagickCase cases[] = {
		{"picture.png", "", true, true},
		{"picture.bmp", "", true, true},
		{"grey.png", "-alpha off -colorspace gray", true, false},
		{"picture.dds", "-define dds:compression=none", false, true},
		{"opaque.dds", "-alpha off -define dds:compression=none", false, false},
		{"dxt1.dds", "-alpha off -define dds:compression=dxt1", false, false},
		{"dxt3.dds", "-define dds:compression=dxt3", false, true},
		{"dxt5.dds", "-define dds:compression=dxt5", false, true},
		{"picture.jp2", "", false, true},
		{"deep.jp2", "-depth 16", false, true},
		{"grey.jp2", "-alpha off -colorspace gray", false, true},
	};
	ScopedDir dir;
	// 13 × 7 is no multiple of the 4 × 4 blocks of the DXT formats, so those files hold 4 × 2
	// blocks with texels beyond the picture's edge that must not show up in the result.
	const auto source = dir.write("source.png", loamwick::formats::encode_png(varied_picture(13, 7, 5)));
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.file);
		const auto file = dir.path() / c.file;
		const ToolRun made = run_shell(dir, "/usr/bin/convert " + quoted(source) + " " + c.operators +
				" " + quoted(file));
		ASSERT_EQ(made.exit_code, 0) << made.err;
		const std::string ours = decoded(dir, file);
		// The flip is applied to the reference, so the tool's output is compared exactly as it was
		// written.
		const std::string theirs = magick_rgba(dir, file, c.bottom_row_first ? "-flip" : "");
		// Without the size check two failed decodings, both empty, would count as equal.
		ASSERT_EQ(ours.size(), 13u * 7u * 4u);
		if (c.compare_alpha)
		{
			EXPECT_EQ(ours, theirs);
		}
		else
		{
			EXPECT_EQ(colours_only(ours), colours_only(theirs));
		}
	}
}

namespace
{
	std::string little_endian(std::initializer_list<std::uint32_t> values, std::size_t bytes)
	{
		std::string out;
		for (const auto value : values)
		{
			for (std::size_t i = 0; i < bytes; ++i)
			{
				// The lowest byte goes first: 0x1234 in two bytes becomes 34 12. At most 4 bytes
				// per value are possible, since a larger shift would exceed the 32-bit type.
				out += static_cast<char>((value >> (8 * i)) & 0xFF);
			}
		}
		return out;
	}

	std::string words(std::initializer_list<std::uint32_t> values)
	{
		return little_endian(values, 2);
	}

	std::string floats(std::initializer_list<float> values)
	{
		std::string out(values.size() * 4, '\0');
		// Copies the floats in the host's byte order.
		std::memcpy(out.data(), values.begin(), out.size());
		return out;
	}

	DdsFile masked(const DdsPixelFormat &format, std::uint32_t width, std::uint32_t height,
		std::string data)
	{
		// The blank picture only serves to get a header for this format and size; its texel data
		// is then replaced by the caller's bytes, which must already include any row padding.
		DdsFile file = loamwick::formats::make_dds(format, {RgbaImage(width, height)});
		file.data = std::move(data);
		return file;
	}

	DdsFile with_fourcc(std::uint32_t fourcc, std::uint32_t width, std::uint32_t height,
		std::string data)
	{
		DdsFile file;
		file.header.width = width;
		file.header.height = height;
		file.header.pixel_format_flags = loamwick::formats::dds::fourcc;
		file.header.fourcc = fourcc;
		file.data = std::move(data);
		return file;
	}

	struct LayoutCase
	{
		const char *name;
		DdsFile file;
		/// RGBA bytes, row by row.
		std::vector<std::uint8_t> expected;
	};
}

// Layouts ImageMagick does not write, from bytes whose every texel is known; rows of 6 bytes are
// padded to 8.
TEST(LoamwickToolDecode, ReadsEveryChannelAsOpenGLNormalisesIt)
{
	// Each channel is scaled by its own maximum and rounded. In r5g6b5, 0x8410 holds red 16 of 31,
	// green 32 of 63 and blue 16 of 31, giving 132, 130, 132. In a4r4g4b4, 0x1234 has alpha 1, red
	// 2, green 3 and blue 4, each times 17. The floats are clamped first, so -0.5 gives 0 and 2.0
	// gives 255, while 0.25 gives 64. The lone zeros ending each row of three words are padding.
	const LayoutCase cases[] = {
		{"l16", masked(DdsPixelFormat::l16(), 3, 2,
					words({0x0000, 0x8080, 0xFFFF, 0, 0x0101, 0xFEFE, 0x7F7F, 0})),
			{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255, 1, 1, 1, 255, 254, 254, 254, 255, 127,
				127, 127, 255}},
		{"r5g6b5", masked(DdsPixelFormat::r5g6b5(), 3, 2,
					   words({0xF800, 0x07E0, 0x001F, 0, 0x8410, 0xFFFF, 0x0000, 0})),
			{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 132, 130, 132, 255, 255, 255, 255, 255, 0, 0,
				0, 255}},
		{"a4r4g4b4", masked(DdsPixelFormat::a4r4g4b4(), 2, 1, words({0x8F00, 0x1234})),
			{255, 0, 0, 136, 34, 51, 68, 17}},
		{"a8r8g8b8", masked(DdsPixelFormat::a8r8g8b8(), 2, 1, little_endian({0x40302010, 0xFF0000FF}, 4)),
			{0x30, 0x20, 0x10, 0x40, 0, 0, 0xFF, 0xFF}},
		{"r32f", with_fourcc(114, 3, 1, floats({-0.5f, 0.25f, 2.0f})),
			{0, 0, 0, 255, 64, 64, 64, 255, 255, 255, 255, 255}},
	};
	ScopedDir dir;
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		const auto file = dir.write(std::string(c.name) + ".dds", c.file.bytes());
		EXPECT_EQ(decoded(dir, file), std::string(c.expected.begin(), c.expected.end()));
	}
}

TEST(LoamwickToolDecode, WritesTheLevelAndFaceAskedFor)
{
	ScopedDir dir;
	const RgbaImage base = varied_picture(8, 4, 11);
	const auto chain = loamwick::formats::mip_chain(base);
	const auto mipmapped =
		dir.write("mipmapped.dds", loamwick::formats::make_dds(DdsPixelFormat::a8r8g8b8(), chain).bytes());
	EXPECT_EQ(decoded(dir, mipmapped), as_bytes(base));
	// Level 2 of an 8 × 4 picture is 2 × 1, after 4 × 2.
	EXPECT_EQ(decoded(dir, mipmapped, "--level 2"), as_bytes(chain[2]));

	// Different seeds keep the two faces distinguishable, so picking the wrong one fails.
	const RgbaImage east = varied_picture(4, 4, 21);
	const RgbaImage south = varied_picture(4, 4, 22);
	const auto cube = dir.write("cube.dds",
		loamwick::formats::make_dds_cube_map(DdsPixelFormat::a8r8g8b8(),
			loamwick::formats::dds::positive_x | loamwick::formats::dds::negative_z, {{east}, {south}})
			.bytes());
	EXPECT_EQ(decoded(dir, cube), as_bytes(east)) << "the first face present";
	EXPECT_EQ(decoded(dir, cube, "--face negative_z"), as_bytes(south));

	const auto notes = dir.write("notes.txt", "Plain words, no picture.");
	const std::pair<std::string, std::string> refused[] = {
		{quoted(cube) + " x.png --face positive_y", "the cube map has no face positive_y"},
		{quoted(cube) + " x.png --level 1", "the image has no level 1, its last level is 0"},
		{quoted(mipmapped) + " x.png --face positive_x", "the image is not a cube map"},
		{quoted(notes) + " x.png", "unknown image format"},
	};
	for (const auto &[arguments, message] : refused)
	{
		SCOPED_TRACE(arguments);
		const ToolRun run = run_tool(dir, "decode " + arguments);
		EXPECT_EQ(run.exit_code, 1);
		EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
		// A refused request must not leave an output file behind.
		EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.png"));
	}
}
