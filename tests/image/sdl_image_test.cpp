#include "foreign_files.hpp"
#include "image_fixtures.hpp"
#include "support/temp_dir.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/sdl_image.hpp"
#include "loamwick/image/source_rwops.hpp"
#include "loamwick/image/surface_object.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

namespace loamwick
{
	namespace
	{
		SdlImage decode(const std::wstring &name, const std::string &bytes)
		{
			return SdlImage(test::memory_source(name, bytes));
		}

		std::array<std::uint8_t, 4> texel(const SdlImage &image, std::uint32_t x, std::uint32_t y)
		{
			const auto *data = static_cast<const std::uint8_t *>(image.get_data(0));
			const std::uint8_t *p = data + (y * image.get_width() + x) * 4;
			return {p[0], p[1], p[2], p[3]};
		}

		using Rgba = std::array<std::uint8_t, 4>;
	}

	TEST(SdlImage, RgbWithoutAlphaGetsTheMeanAsAlphaAndIsStoredBottomRowFirst)
	{
		// 4 × 2 texels: the top row ends up as the second row of the data.
		const std::vector<std::array<std::uint8_t, 3>> rgb = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90},
			{100, 110, 120}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {255, 255, 255}};
		const SdlImage image = decode(L"a.bmp", test::bmp_24(4, 2, rgb));
		EXPECT_EQ(image.get_width(), 4u);
		EXPECT_EQ(image.get_height(), 2u);
		EXPECT_EQ(image.get_format(), static_cast<std::uint32_t>(GL_RGBA));
		EXPECT_EQ(image.get_type(), static_cast<std::uint32_t>(GL_UNSIGNED_BYTE));
		EXPECT_EQ(image.get_size(0), 32u);
		EXPECT_EQ(image.get_name(), L"SDL Image");
		EXPECT_EQ(texel(image, 0, 1), (Rgba{10, 20, 30, 20}));
		EXPECT_EQ(texel(image, 3, 1), (Rgba{100, 110, 120, 110}));
		EXPECT_EQ(texel(image, 0, 0), (Rgba{1, 2, 3, 2}));
		EXPECT_EQ(texel(image, 3, 0), (Rgba{255, 255, 255, 255}));
		EXPECT_NE(test::read_file("infos.log").find("Loading image 'a.bmp'."), std::string::npos);
	}

	TEST(SdlImage, PaddedRowsAreReadByTheirPitch)
	{
		// Three 24-bit texels make 9 bytes; SDL pads each row to 12.
		std::vector<std::array<std::uint8_t, 3>> rgb;
		for (std::uint8_t i = 0; i < 9; ++i)
		{
			rgb.push_back({static_cast<std::uint8_t>(i * 20), static_cast<std::uint8_t>(i * 20 + 1),
				static_cast<std::uint8_t>(i * 20 + 2)});
		}
		const std::string bytes = test::bmp_24(3, 3, rgb);
		SurfaceObject surface;
		surface.load(test::memory_source(L"b.bmp", bytes));
		ASSERT_EQ(surface.get()->pitch, 12);
		const SdlImage image = decode(L"b.bmp", bytes);
		for (std::uint32_t y = 0; y < 3; ++y)
		{
			for (std::uint32_t x = 0; x < 3; ++x)
			{
				const auto &p = rgb[(2 - y) * 3 + x];
				EXPECT_EQ(texel(image, x, y), (Rgba{p[0], p[1], p[2], static_cast<std::uint8_t>(p[1])}))
					<< x << " " << y;
			}
		}
	}

	TEST(SdlImage, PaletteTexelsTakeTheirColourAndTheMeanAsAlpha)
	{
		const SdlImage image = decode(L"c.bmp",
			test::bmp_8(3, 2, {{30, 60, 90}, {200, 100, 0}}, {0, 1, 0, 1, 1, 0}));
		EXPECT_EQ(texel(image, 0, 1), (Rgba{30, 60, 90, 60}));
		EXPECT_EQ(texel(image, 1, 1), (Rgba{200, 100, 0, 100}));
		EXPECT_EQ(texel(image, 2, 0), (Rgba{30, 60, 90, 60}));
	}

	TEST(SdlImage, FiveSixFiveChannelsScaleToTheFullByte)
	{
		const SdlImage image = decode(L"d.bmp", test::bmp_565(2, 1, {0xF800 | 0x07E0, 0x0010}));
		EXPECT_EQ(texel(image, 0, 0), (Rgba{255, 255, 0, 170}));
		// 16 of 31 in blue: (16 × ceil(65280 / 31)) >> 8.
		EXPECT_EQ(texel(image, 1, 0), (Rgba{0, 0, 131, 43}));
	}

	TEST(SdlImage, AlphaComesFromTheAlphaMask)
	{
		formats::RgbaImage picture = test::pattern(3, 2);
		const SdlImage image = decode(L"e.png", test::png_rgba(picture));
		for (std::uint32_t y = 0; y < 2; ++y)
		{
			for (std::uint32_t x = 0; x < 3; ++x)
			{
				const std::uint8_t *p = picture.at(x, 1 - y);
				EXPECT_EQ(texel(image, x, y), (Rgba{p[0], p[1], p[2], p[3]})) << x << " " << y;
			}
		}
	}

	TEST(SdlImage, TgaIsDecodedByItsNameWhenTheContentSaysNothing)
	{
		const formats::RgbaImage picture = test::pattern(2, 2, 5);
		const std::string bytes = test::tga_32(picture);
		const SdlImage image = decode(L"textures/sky.TGA", bytes);
		const std::uint8_t *top = picture.at(1, 0);
		EXPECT_EQ(texel(image, 1, 1), (Rgba{top[0], top[1], top[2], top[3]}));
		EXPECT_THROW(decode(L"textures/sky.img", bytes), ExtendedException);
	}

	TEST(SdlImage, UnreadableContentIsAnIoError)
	{
		try
		{
			decode(L"textures/broken.png", "not an image at all");
			ADD_FAILURE() << "decoded";
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::io_error));
			EXPECT_EQ(e.get_description(), L"Can`t load file 'textures/broken.png' with SDL image.");
		}
	}

	// libpng ignores how many bytes a read delivers: with a chunk that runs past the end of the
	// file it read the same stale chunk header again and again, and the viewer hung on the first
	// draw that used the texture. Bytes past the end now read as zeros, which no chunk accepts.
	TEST(SdlImage, PngChunksThatRunPastTheEndOfTheFileEndInAnIoError)
	{
		// libpng looped forever on gAMA and tEXt (and seven more kinds), and allocates what eXIf
		// and iCCP claim before reading them: the chunk walk refuses them all first.
		for (const char *chunk : {"gAMA", "tEXt", "IDAT", "ruSt", "eXIf", "iCCP"})
		{
			SCOPED_TRACE(chunk);
			const std::string bytes = test::png_with_chunk_past_the_end(chunk);
			ASSERT_EQ(bytes.size(), 45u);
			const auto outcome = test::run_with_watchdog(
				[&bytes] {
					try
					{
						decode(L"textures/short.png", bytes);
						return std::string("decoded");
					}
					catch (const ExtendedException &e)
					{
						return wstring_to_utf8(e.get_description());
					}
				},
				std::chrono::seconds(60));
			ASSERT_TRUE(outcome.has_value()) << "the decoder did not end";
			EXPECT_EQ(*outcome, std::string("Can`t load file 'textures/short.png' with SDL image, "
									"because its chunk '") +
					chunk + "' at offset 33 claims 65535 bytes, more than the file holds after it.");
		}
	}

	// The stream over a data source answers every read and seek as SDL's own memory stream does,
	// which SDL_image's readers were written against; what a read cannot deliver is zeroed.
	TEST(SourceRwops, ReadsAndSeeksAsSdlsMemoryStreamDoes)
	{
		struct Step
		{
			bool seek;
			int a; // read: object size; seek: offset
			int b; // read: object count; seek: whence
		};
		const Step steps[] = {{false, 3, 2}, {false, 4, 2}, {true, -2, SEEK_END}, {false, 1, 5},
			{false, 1, 1}, {true, 100, SEEK_SET}, {false, 1, 1}, {true, -100, SEEK_CUR},
			{false, 0, 3}, {true, 4, SEEK_CUR}, {false, 7, 1}, {true, 3, 7}};
		std::string bytes = "0123456789";
		const auto source = test::memory_source(L"ten.bin", bytes);
		SDL_RWops *ours = open_source_rwops(*source);
		SDL_RWops *sdl = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
		for (const Step &step : steps)
		{
			SCOPED_TRACE(&step - steps);
			if (step.seek)
			{
				EXPECT_EQ(SDL_RWseek(ours, step.a, step.b), SDL_RWseek(sdl, step.a, step.b));
				continue;
			}
			const auto left = bytes.size() - static_cast<std::size_t>(SDL_RWtell(ours));
			std::string mine(16, 'x');
			std::string theirs(16, 'x');
			const int count = SDL_RWread(ours, mine.data(), step.a, step.b);
			EXPECT_EQ(count, SDL_RWread(sdl, theirs.data(), step.a, step.b));
			EXPECT_EQ(SDL_RWtell(ours), SDL_RWtell(sdl));
			const std::size_t asked = static_cast<std::size_t>(step.a) * step.b;
			const std::size_t copied = std::min(asked, left);
			EXPECT_EQ(mine.substr(0, copied), theirs.substr(0, copied));
			EXPECT_EQ(mine.substr(copied, asked - copied), std::string(asked - copied, '\0'));
		}
		SDL_RWclose(ours);
		SDL_RWclose(sdl);

		// A source that fails reports -1, with its message as SDL's error.
		class BrokenSource : public MemorySource
		{
		public:
			BrokenSource() : MemorySource(L"broken.bin", L"", std::string_view("abc")) {}
			std::uint32_t read(void *, std::uint32_t) override
			{
				throw io_error(L"Disk gone.");
			}
		} broken;
		SDL_RWops *failing = open_source_rwops(broken);
		char buffer[4];
		EXPECT_EQ(SDL_RWread(failing, buffer, 1, 2), -1);
		EXPECT_NE(std::string(SDL_GetError()).find("Disk gone."), std::string::npos);
		EXPECT_EQ(SDL_RWwrite(failing, buffer, 1, 2), -1);
		SDL_RWclose(failing);
	}

	TEST(SurfaceObject, FreesItsSurfaceAndCanLoadAgain)
	{
		SurfaceObject object;
		object.load(test::memory_source(L"f.bmp", test::bmp_24(1, 1, {{1, 2, 3}})));
		object.lock();
		ASSERT_NE(object.get(), nullptr);
		EXPECT_EQ(object.get()->w, 1);
		object.load(test::memory_source(L"g.bmp", test::bmp_24(2, 1, {{1, 2, 3}, {4, 5, 6}})));
		EXPECT_EQ(object.get()->w, 2);
	}
}
