// Inputs found by the fuzz targets of fuzz/ that once crashed, hung or misbehaved, kept as cases.

#include "image_fixtures.hpp"

#include "formats/image_writers.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/image/sdl_image.hpp"

#include <gtest/gtest.h>

namespace loamwick
{
	using namespace std::string_literals;

	namespace
	{
		struct HostileImage
		{
			const char *name;
			std::wstring file_name;
			std::string bytes;
			/// After "Can`t load file '<file name>' with SDL image".
			std::wstring reason;
		};

		/// A GIF whose first frame claims width × height, after some bytes that start no block.
		std::string gif(std::uint16_t width, std::uint16_t height)
		{
			std::string bytes = "GIF89a\xDE\x00\x42\x00\x00ZZZZZZZZZZ,"s;
			bytes += std::string(4, 'T');
			for (const std::uint16_t value : {width, height})
			{
				bytes += static_cast<char>(value & 0xFF);
				bytes += static_cast<char>(value >> 8);
			}
			return bytes + "\x00TTTTTTTT"s;
		}

		std::string png_header(std::uint32_t width, std::uint32_t height)
		{
			std::string bytes = "\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR"s;
			for (const std::uint32_t value : {width, height})
			{
				for (int shift = 24; shift >= 0; shift -= 8)
				{
					bytes += static_cast<char>((value >> shift) & 0xFF);
				}
			}
			return bytes + "\x08\x06\x00\x00\x00"s;
		}
	}

	// SDL_image's decoders allocate the whole picture from the header before they read it (SDL's
	// BMP reader even from a header cut short), and its GIF and XPM readers follow null pointers
	// when that allocation fails, a frame has no texels or the rows do not match: a few bytes
	// crashed the engine or made it allocate hundreds of megabytes. XPM and GIF are refused; other
	// headers are checked against what the file's bytes could hold at most in their encoding.
	TEST(FuzzRegression, ImagesClaimingMoreThanTheirBytesCanHoldAreRefusedBeforeDecoding)
	{
		const HostileImage cases[] = {
			{"XPM whose rows are shorter than its header", L"textures/icon.png",
				"/* XPM */\nstatic char *x[] = {\n\"3 2 2 1\",\n\"a c #FF0000\",\n\"b c None\",\n"
				"\"ab\",\n\"ba\"};\n",
				L", because XPM files are not read."},
			{"BMP of 2370 x 32991 texels in 33 bytes", L"textures/wide.bmp",
				"BMM\0\0\xDF\0\0\0\0~\0\0M/\x00" "5MB\x09\0\0\xDF\x80\0\0\0\0\0\0\0\x08"s,
				L", because it claims 2370 x 32991 texels, more than its 32 bytes can hold."},
			{"plain PGM whose digits are letters", L"textures/gray.pgm", "P2c12\"c23\nS\n",
				L", because it claims 5112 x 5123 texels, more than its 12 bytes can hold."},
			{"GIF frame of 23124 x 23130 texels", L"textures/anim.gif", gif(23124, 23130),
				L", because GIF files are not read."},
			{"PNG of 16384 x 16384 texels in its header alone", L"textures/huge.png",
				png_header(16384, 16384),
				L", because it claims 16384 x 16384 texels, more than its 29 bytes can hold."},
			{"raw TGA of 65535 x 65535 texels", L"textures/huge.tga",
				"\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xFF\xFF\xFF\x20\x28"s +
					std::string(64, '\x7F'),
				L", because it claims 65535 x 65535 texels, more than its 82 bytes can hold."},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.name);
			try
			{
				SdlImage image(test::memory_source(c.file_name, c.bytes));
				ADD_FAILURE() << "decoded";
			}
			catch (const ExtendedException &e)
			{
				EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::io_error));
				EXPECT_EQ(e.get_description(),
					L"Can`t load file '" + c.file_name + L"' with SDL image" + c.reason);
			}
		}
	}

	// SDL makes a surface of whatever bit count a BMP header names; 39 bits once gave 5-byte
	// pixels, which the conversion read with a shift past 32 bits.
	TEST(FuzzRegression, SurfacesOfMoreThanFourBytesPerPixelAreRefused)
	{
		const std::string bmp = "\x42\x4D\x4D\x00\x00\x00\x00\x00\x01\x00\x00\x00\x4D\x80\x00"
								"\x00\x00\x00\x01\x00\x00\x00\x03\x00\x00\x00\x02\x00\x27\x00"s;
		try
		{
			SdlImage image(test::memory_source(L"textures/deep.bmp", bmp));
			ADD_FAILURE() << "decoded";
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_description(),
				L"Can`t load file 'textures/deep.bmp' with SDL image, because its pixels have 39 "
				L"bits.");
		}
	}

	// The check must never refuse a file that holds its picture.
	TEST(FuzzRegression, ImagesWhoseBytesHoldTheirPictureStillDecode)
	{
		const formats::RgbaImage picture = test::pattern(7, 5, 3);
		std::string ppm = "P6\n# made by hand\n7 5\n255\n";
		std::string pgm = "P2 7 5 255";
		for (std::uint32_t y = 0; y < picture.height; ++y)
		{
			for (std::uint32_t x = 0; x < picture.width; ++x)
			{
				ppm.append(reinterpret_cast<const char *>(picture.at(x, y)), 3);
				pgm += " " + std::to_string(picture.at(x, y)[0]);
			}
		}
		const std::pair<std::wstring, std::string> files[] = {
			{L"textures/a.png", formats::encode_png(picture)},
			{L"textures/a.bmp", formats::encode_bmp(picture)},
			{L"textures/a.tga", formats::encode_tga(picture)},
			{L"textures/a.ppm", ppm},
			{L"textures/a.pgm", pgm + "\n"},
		};
		for (const auto &[name, bytes] : files)
		{
			const SdlImage image(test::memory_source(name, bytes));
			EXPECT_EQ(image.get_width(), 7u) << std::string(name.begin(), name.end());
			EXPECT_EQ(image.get_height(), 5u) << std::string(name.begin(), name.end());
		}
	}
}
