#include "image_fixtures.hpp"

#include "formats/dds_writer.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/opengl.hpp"
#include "loamwick/image/dds_image.hpp"
#include "loamwick/image/dds_mask_table.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace loamwick
{
	namespace
	{
		using formats::DdsFile;
		using formats::DdsPixelFormat;
		using formats::RgbaImage;
		namespace dds = formats::dds;

		const std::wstring file_name = L"textures/test.dds";

		std::shared_ptr<DdsImage> load(const DdsFile &file,
			TextureFormatType format = TextureFormatType::rgba8)
		{
			return std::make_shared<DdsImage>(test::memory_source(file_name, file.bytes()), format);
		}

		std::shared_ptr<DdsImage> load_bytes(const std::string &bytes,
			TextureFormatType format = TextureFormatType::rgba8)
		{
			return std::make_shared<DdsImage>(test::memory_source(file_name, bytes), format);
		}

		void expect_failure(const std::function<void()> &action, ExtendedExceptionType kind,
			const std::wstring &message)
		{
			try
			{
				action();
				ADD_FAILURE() << "no exception, expected: " << std::string(message.begin(), message.end());
			}
			catch (const ExtendedException &e)
			{
				EXPECT_EQ(e.get_type(), static_cast<int>(kind));
				EXPECT_EQ(e.get_description(), message);
			}
		}

		std::wstring invalid(const std::wstring &rest)
		{
			return L"File 'textures/test.dds' is invalid. " + rest;
		}


		DdsFile plain_file(const DdsPixelFormat &format, std::uint32_t width = 4,
			std::uint32_t height = 4)
		{
			return formats::make_dds(format, {test::pattern(width, height)});
		}

		std::vector<std::vector<RgbaImage>> faces(std::uint32_t count, std::uint32_t size,
			std::uint32_t levels)
		{
			std::vector<std::vector<RgbaImage>> result;
			for (std::uint32_t i = 0; i < count; ++i)
			{
				result.push_back(formats::mip_chain(test::two_tone_blocks(size, size, i), levels));
			}
			return result;
		}
	}

	TEST(DdsMaskTable, IsBuiltByTheRuleOfLayoutsThenSwappedAlphaLayoutsThenLuminance)
	{
		const auto &table = get_dds_mask_table();
		ASSERT_EQ(table.size(), 34u);
		EXPECT_EQ(table[0].format, static_cast<std::uint32_t>(GL_RGBA));
		EXPECT_EQ(table[1].red_mask, 0x3FF00000u);
		EXPECT_EQ(table[1].blue_mask, 0x000003FFu);
		EXPECT_EQ(table[1].format, static_cast<std::uint32_t>(GL_BGRA));
		EXPECT_EQ(table[5].red_mask, 0x00FF0000u);
		EXPECT_EQ(table[5].type, static_cast<std::uint32_t>(GL_UNSIGNED_INT_8_8_8_8_REV));
		EXPECT_EQ(table[16].type, static_cast<std::uint32_t>(GL_UNSIGNED_SHORT_5_6_5_REV));
		EXPECT_EQ(table[17].type, static_cast<std::uint32_t>(GL_UNSIGNED_SHORT_5_6_5));
		EXPECT_EQ(table[19].format, static_cast<std::uint32_t>(GL_RGB));
		EXPECT_EQ(table[19].element_size, 1u);
		// Luminance: red, blue, green, then alpha carries the value.
		EXPECT_EQ(table[21].blue_mask, 0xFFu);
		EXPECT_EQ(table[23].alpha_mask, 0xFFu);
		EXPECT_EQ(table[23].format, static_cast<std::uint32_t>(GL_LUMINANCE));
		EXPECT_EQ(table[26].green_mask, 0xFFu);
		EXPECT_EQ(table[26].alpha_mask, 0xFF00u);
		EXPECT_EQ(table[33].element_size, 4u);
		EXPECT_EQ(table[33].format, static_cast<std::uint32_t>(GL_LUMINANCE_ALPHA));
	}

	TEST(DdsImage, PackedLayoutsGetFormatTypeAndPaddedLevelSizes)
	{
		struct Case
		{
			const char *name;
			DdsPixelFormat format;
			std::uint32_t width;
			GLenum gl_format;
			GLenum gl_type;
			std::uint32_t base_size;
		};
		const Case cases[] = {
			{"A8R8G8B8", DdsPixelFormat::a8r8g8b8(), 3, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 12 * 4},
			{"A8B8G8R8", DdsPixelFormat::a8b8g8r8(), 3, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, 12 * 4},
			{"R5G6B5", DdsPixelFormat::r5g6b5(), 3, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 8 * 4},
			{"A1R5G5B5", DdsPixelFormat::a1r5g5b5(), 4, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 8 * 4},
			{"A4R4G4B4", DdsPixelFormat::a4r4g4b4(), 4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 8 * 4},
			{"A2B10G10R10", DdsPixelFormat::a2b10g10r10(), 1, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV,
				4 * 4},
			// 8-bit luminance rows of 2 texels are padded to 4 bytes.
			{"L8", DdsPixelFormat::l8(), 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, 4 * 4},
			{"A8L8", DdsPixelFormat::a8l8(), 3, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 8 * 4},
			{"L16", DdsPixelFormat::l16(), 1, GL_LUMINANCE, GL_UNSIGNED_SHORT, 4 * 4},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			const DdsFile file = plain_file(c.format, c.width, 4);
			const auto image = load(file);
			EXPECT_EQ(image->get_format(), c.gl_format);
			EXPECT_EQ(image->get_type(), c.gl_type);
			EXPECT_FALSE(image->is_compressed());
			EXPECT_EQ(image->get_size(0), c.base_size);
			EXPECT_EQ(image->get_row_alignment(), 4u);
			EXPECT_EQ(std::memcmp(image->get_data(0), file.data.data(), c.base_size), 0);
		}
	}

	TEST(DdsImage, RgbWithoutAlphaGetsTheComplementOfItsColourMasksAsAlpha)
	{
		const test::LogTail warnings("warnings.log");
		// X8R8G8B8 declares 32 bits but its masks hold 24: it loads as BGRA with alpha.
		const auto image = load(plain_file(DdsPixelFormat::x8r8g8b8()));
		EXPECT_EQ(image->get_header().alpha_mask, 0xFF000000u);
		EXPECT_EQ(image->get_format(), static_cast<std::uint32_t>(GL_BGRA));
		EXPECT_EQ(image->get_type(), static_cast<std::uint32_t>(GL_UNSIGNED_INT_8_8_8_8_REV));
		EXPECT_EQ(warnings.text(), "");
	}

	TEST(DdsImage, X1R5G5B5MatchesNoLayoutOnceItsAlphaIsRepaired)
	{
		const DdsFile file = plain_file(DdsPixelFormat::x1r5g5b5());
		expect_failure([&] { load(file); }, ExtendedExceptionType::io_error,
			invalid(L"Unsupported format for a valid DDS."));
	}

	TEST(DdsImage, LuminanceFlagWithoutRgbClearsGreenAndBlueAndWarns)
	{
		const test::LogTail warnings("warnings.log");
		DdsFile file = plain_file(DdsPixelFormat::l8(), 4, 4);
		file.header.green_mask = 0xFF00;
		file.header.blue_mask = 0xFF0000;
		const auto image = load(file);
		EXPECT_EQ(image->get_header().green_mask, 0u);
		EXPECT_EQ(image->get_format(), static_cast<std::uint32_t>(GL_LUMINANCE));
		EXPECT_NE(warnings.text().find("must not set DDPF_LUMINANCE"), std::string::npos);
	}

	TEST(DdsImage, HeaderRulesThatRefuseTheFile)
	{
		struct Case
		{
			const char *name;
			std::function<void(formats::DdsHeader &)> change;
			std::wstring message;
		};
		const std::wstring either = invalid(L"A valid DDS file must set either DDPF_FORCC or DDPF_RGB as "
											L"pixel format flags.");
		const Case cases[] = {
			{"header size", [](auto &h) { h.size = 100; },
				invalid(L"Size of header is 100 bytes, but must be 124 bytes for valid DDS files.")},
			{"pixel format size", [](auto &h) { h.pixel_format_size = 24; },
				invalid(L"Size of pixel format header is 24 bytes, but must be 32 bytes for valid DDS "
						L"files.")},
			{"flags", [](auto &h) { h.flags &= ~dds::width; },
				invalid(L"At least the DDSD_CAPS, DDSD_PIXELFORMAT, DDSD_WIDTH and DDSD_HEIGHT flags "
						L"must be set for a valid DDS file.")},
			{"texture cap", [](auto &h) { h.caps = dds::complex; },
				invalid(L"At least the DDSCAPS_TEXTURE cap must be set for a valid DDS file.")},
			{"cube map without faces", [](auto &h) { h.caps2 = dds::cubemap; },
				invalid(L"At least one cube map face must be set for a valid cube map DDS file.")},
			{"cube map and volume", [](auto &h) { h.caps2 = dds::cubemap | dds::positive_x | dds::volume; },
				invalid(L"A valid DDS file can only be a cube map or a volume, not both.")},
			{"depth without volume", [](auto &h) { h.flags |= dds::depth; h.depth = 2; },
				invalid(L"Only volmue textures can have a detph value in a valid DDS file.")},
			{"fourcc and rgb", [](auto &h) { h.pixel_format_flags |= dds::fourcc; }, either},
			{"neither fourcc nor rgb", [](auto &h) { h.pixel_format_flags = dds::alpha_pixels; }, either},
			{"volume of depth 0",
				[](auto &h) {
					h.flags |= dds::depth;
					h.caps2 = dds::volume;
					h.depth = 0;
				},
				invalid(L"Volmue textures must have a depth greather than zero in a valid DDS file.")},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			DdsFile file = plain_file(DdsPixelFormat::a8r8g8b8());
			c.change(file.header);
			expect_failure([&] { load(file); }, ExtendedExceptionType::io_error, c.message);
		}
	}

	TEST(DdsImage, HeaderRulesThatOnlyWarnAndRepair)
	{
		const test::LogTail warnings("warnings.log");
		DdsFile file = formats::make_dds(DdsPixelFormat::a8r8g8b8(),
			formats::mip_chain(test::pattern(4, 4)));
		file.header.caps = dds::texture | dds::mipmap; // mipmaps without DDSCAPS_COMPLEX
		file.header.alpha_mask = 0xFF000000;
		file.header.pixel_format_flags = dds::rgb; // an alpha mask on a format without alpha
		const auto image = load(file);
		EXPECT_EQ(image->get_mipmap_count(), 2u);
		EXPECT_EQ(warnings.text(),
			"File 'textures/test.dds' is invalid. DDSCAPS_COMPLEX cap should be set for a valid DDS "
			"file with mipmaps.\n"
			"File 'textures/test.dds' is invalid. Non alpha pixel formats must have a zero alpha mask to "
			"be a valid DDS files\n");
		// The alpha comes back all the same: 24 mask bits for 32 declared.
		EXPECT_EQ(image->get_header().alpha_mask, 0xFF000000u);
	}

	TEST(DdsImage, MipmapCountWithoutTheMipmapCapIsDropped)
	{
		const test::LogTail warnings("warnings.log");
		DdsFile file = plain_file(DdsPixelFormat::a8r8g8b8());
		file.header.mipmap_count = 5;
		const auto image = load(file);
		EXPECT_EQ(image->get_mipmap_count(), 0u);
		EXPECT_NE(warnings.text().find("DDS files without mipmaps Can`t have a mipmap count greater than zero"),
			std::string::npos);
		EXPECT_EQ(image->get_size(1), 0u);
	}

	TEST(DdsImage, WrongMagicNumber)
	{
		std::string bytes = plain_file(DdsPixelFormat::a8r8g8b8()).bytes();
		bytes[3] = 'X';
		expect_failure([&] { load_bytes(bytes); }, ExtendedExceptionType::io_error,
			invalid(L"Wrong magic number for a valid DDS."));
	}

	TEST(DdsImage, FileShorterThanItsHeaderFailsInTheDataSource)
	{
		const std::string bytes = plain_file(DdsPixelFormat::a8r8g8b8()).bytes().substr(0, 60);
		EXPECT_THROW(load_bytes(bytes), ExtendedException);
	}

	TEST(DdsImage, FourccFormatsAgainstTheRequestedFormat)
	{
		using F = TextureFormatType;
		struct Case
		{
			const char *name;
			DdsPixelFormat format;
			F requested;
			std::wstring error;
		};
		const Case cases[] = {
			{"DXT1 as RGB_DXT1", DdsPixelFormat::dxt1(), F::rgb_dxt1, L""},
			{"DXT1 as RGBA_DXT1", DdsPixelFormat::dxt1(), F::rgba_dxt1, L""},
			{"DXT1 as RGBA_DXT5", DdsPixelFormat::dxt1(), F::rgba_dxt5,
				L"Can`t load DXT1 compressed DDS file as 'RGBA_DXT5' texture."},
			{"DXT2 as RGBA_DXT3", DdsPixelFormat::dxt3('2'), F::rgba_dxt3, L""},
			{"DXT3 as RGBA_DXT5", DdsPixelFormat::dxt3(), F::rgba_dxt5,
				L"Can`t load DXT3 compressed DDS file as 'RGBA_DXT5' texture."},
			{"DXT4 as RGBA_DXT5", DdsPixelFormat::dxt5('4'), F::rgba_dxt5, L""},
			{"DXT5 as RGBA8", DdsPixelFormat::dxt5(), F::rgba8,
				L"Can`t load DXT5 compressed DDS file as 'RGBA8' texture."},
			{"ATI1 as L_LATC1", DdsPixelFormat::ati1(), F::l_latc1, L""},
			{"ATI2 as LA_3DC", DdsPixelFormat::ati2(), F::la_3dc, L""},
			{"ATI2 as LA_LATC2", DdsPixelFormat::ati2(), F::la_latc2, L""},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			const DdsFile file = plain_file(c.format, 8, 8);
			if (!c.error.empty())
			{
				expect_failure([&] { load(file, c.requested); }, ExtendedExceptionType::io_error, c.error);
				continue;
			}
			const auto image = load(file, c.requested);
			EXPECT_TRUE(image->is_compressed());
			EXPECT_EQ(image->get_format(), static_cast<std::uint32_t>(c.requested));
			EXPECT_EQ(image->get_size(0), 4 * c.format.block_size());
			EXPECT_EQ(std::memcmp(image->get_data(0), file.data.data(), image->get_size(0)), 0);
		}
	}

	TEST(DdsImage, NumberedFormatsLoadUncompressed)
	{
		struct Case
		{
			std::uint32_t code;
			GLenum format;
			GLenum type;
			std::uint32_t texel_bytes;
		};
		const Case cases[] = {
			{20, GL_RGB, GL_UNSIGNED_BYTE, 3},
			{36, GL_ABGR_EXT, GL_UNSIGNED_SHORT, 8},
			{114, GL_LUMINANCE, GL_FLOAT, 4},
			{115, GL_LUMINANCE_ALPHA, GL_FLOAT, 8},
			{116, GL_ABGR_EXT, GL_FLOAT, 16},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.code);
			DdsFile file;
			file.header.width = 3;
			file.header.height = 2;
			file.header.pixel_format_flags = dds::fourcc;
			file.header.fourcc = c.code;
			const std::uint32_t row = (3 * c.texel_bytes + 3) / 4 * 4;
			file.data.assign(row * 2, '\x5A');
			const auto image = load(file);
			EXPECT_EQ(image->get_format(), c.format);
			EXPECT_EQ(image->get_type(), c.type);
			EXPECT_EQ(image->get_size(0), row * 2);
			EXPECT_FALSE(image->is_compressed());
		}
	}

	TEST(DdsImage, UnknownFourccNamesItsNumber)
	{
		DdsFile file = plain_file(DdsPixelFormat::dxt5(), 4, 4);
		file.header.fourcc = dds::make_fourcc('A', 'B', 'C', 'D');
		expect_failure([&] { load(file, TextureFormatType::rgba_dxt5); },
			ExtendedExceptionType::io_error, L"Unkown format '1145258561'.");
	}

	TEST(DdsImage, Ati2RequestedAsRgba8IsDecodedToLuminanceAlphaBytes)
	{
		const test::LogTail infos("infos.log");
		const RgbaImage base = test::two_tone_blocks(64, 64);
		const auto chain = formats::mip_chain(base);
		ASSERT_EQ(chain.size(), 7u);
		const auto image = load(formats::make_dds(DdsPixelFormat::ati2(), chain));
		EXPECT_EQ(image->get_format(), static_cast<std::uint32_t>(GL_LUMINANCE_ALPHA));
		EXPECT_EQ(image->get_type(), static_cast<std::uint32_t>(GL_UNSIGNED_BYTE));
		EXPECT_FALSE(image->is_compressed());
		EXPECT_EQ(image->get_bytes_per_texel(), 2u);
		EXPECT_EQ(image->get_row_alignment(), 1u);
		EXPECT_EQ(image->get_face_size(), 2u * (4096 + 1024 + 256 + 64 + 16 + 4 + 1));
		EXPECT_NE(infos.text().find("Uncompressing file 'textures/test.dds'."),
			std::string::npos);
		// Two tones per block decode exactly: red becomes byte 0, green byte 1.
		const auto *level0 = static_cast<const std::uint8_t *>(image->get_data(0));
		for (std::uint32_t i = 0; i < 64 * 64; ++i)
		{
			ASSERT_EQ(level0[i * 2], base.pixels[i * 4]) << i;
			ASSERT_EQ(level0[i * 2 + 1], base.pixels[i * 4 + 1]) << i;
		}
		// The 2 × 2 and 1 × 1 levels hold the top-left texels of their single blocks.
		const auto *level5 = static_cast<const std::uint8_t *>(image->get_data(5));
		const auto *level6 = static_cast<const std::uint8_t *>(image->get_data(6));
		EXPECT_EQ(image->get_size(5), 8u);
		EXPECT_EQ(level5[6], chain[5].at(1, 1)[0]);
		EXPECT_EQ(level5[7], chain[5].at(1, 1)[1]);
		EXPECT_EQ(image->get_size(6), 2u);
		EXPECT_EQ(level6[0], chain[6].pixels[0]);
		EXPECT_EQ(level6[1], chain[6].pixels[1]);
	}

	TEST(DdsImage, Ati1DecodesTheEightAndSixValuePalettes)
	{
		// e0 > e1: eight values; e0 <= e1: six values, then 0 and 255.
		DdsFile file = plain_file(DdsPixelFormat::ati1(), 4, 4);
		const std::uint8_t block[8] = {200, 60, 0b10001000, 0b11000110, 0b11111010, 0, 0, 0};
		file.data.assign(reinterpret_cast<const char *>(block), 8);
		auto image = load(file);
		const auto *values = static_cast<const std::uint8_t *>(image->get_data(0));
		// Indices of the first eight texels: 0, 1, 2, 3, 4, 5, 6, 7.
		const std::uint8_t expected[8] = {200, 60, 180, 160, 140, 120, 100, 80};
		for (int i = 0; i < 8; ++i)
		{
			EXPECT_NEAR(values[i], expected[i], 1) << i;
		}
		file.data[0] = 60;
		file.data[1] = static_cast<char>(200);
		image = load(file);
		values = static_cast<const std::uint8_t *>(image->get_data(0));
		const std::uint8_t six[8] = {60, 200, 88, 116, 144, 172, 0, 255};
		for (int i = 0; i < 8; ++i)
		{
			EXPECT_NEAR(values[i], six[i], 1) << i;
		}
	}

	TEST(DdsImage, DecodingNeedsSidesThatAreMultiplesOfFour)
	{
		expect_failure([&] { load(plain_file(DdsPixelFormat::ati1(), 6, 8)); },
			ExtendedExceptionType::io_error,
			L"Can`t uncompressed DDS file because width is 6 and not a multible of four.");
		expect_failure([&] { load(plain_file(DdsPixelFormat::ati1(), 8, 6)); },
			ExtendedExceptionType::io_error,
			L"Can`t uncompressed DDS file because height is 6 and not a multible of four.");
	}

	TEST(DdsImage, CubeMapWithTwoFacesIndexesThemInOrder)
	{
		const auto image = load(formats::make_dds_cube_map(DdsPixelFormat::a8r8g8b8(),
			dds::positive_x | dds::negative_z, faces(2, 4, 3)));
		EXPECT_EQ(image->get_face_count(), 2u);
		EXPECT_EQ(image->get_faces(GL_TEXTURE_CUBE_MAP_POSITIVE_X), 0u);
		EXPECT_EQ(image->get_faces(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z), 1u);
		EXPECT_EQ(image->get_mipmap_count(), 2u);
		for (std::uint32_t level = 0; level <= 3; ++level)
		{
			EXPECT_FALSE(image->has_face(level, GL_TEXTURE_CUBE_MAP_POSITIVE_Y));
		}
		EXPECT_TRUE(image->has_face(2, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z));
		EXPECT_FALSE(image->has_face(3, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z));
		EXPECT_EQ(image->get_data(0, GL_TEXTURE_CUBE_MAP_POSITIVE_Y), nullptr);
	}

	TEST(DdsImage, Dxt5CubeMapFacesLieOneFaceSizeApart)
	{
		const auto file = formats::make_dds_cube_map(DdsPixelFormat::dxt5(), dds::all_faces,
			faces(6, 256, 0));
		const auto image = load(file, TextureFormatType::rgba_dxt5);
		const std::uint32_t face_size = 16 * (4096 + 1024 + 256 + 64 + 16 + 4 + 1 + 1 + 1);
		EXPECT_EQ(image->get_mipmap_count(), 8u);
		EXPECT_EQ(image->get_face_size(), face_size);
		const auto *start = static_cast<const std::uint8_t *>(image->get_data(0));
		EXPECT_EQ(image->get_data(0, GL_TEXTURE_CUBE_MAP_NEGATIVE_X), start + face_size);
		EXPECT_EQ(image->get_data(1, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z), start + 5 * face_size + 16 * 4096);
		EXPECT_EQ(std::memcmp(image->get_data(8, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z),
					  file.data.data() + 6 * face_size - 16, 16),
			0);
	}

	TEST(DdsImage, FaceQueriesRefuseValuesThatAreNoCubeFace)
	{
		const auto image = load(plain_file(DdsPixelFormat::a8r8g8b8()));
		expect_failure([&] { image->has_face(0, 0x8514); }, ExtendedExceptionType::internal_error,
			L"Can`t find value 34068 in the switch");
		expect_failure([&] { image->get_faces(GL_TEXTURE_2D); }, ExtendedExceptionType::internal_error,
			L"Can`t find value 3553 in the switch");
		expect_failure([&] { image->get_block_size(); }, ExtendedExceptionType::internal_error,
			L"Can`t find value 0 in the switch");
	}

	TEST(DdsImage, MipmapCountThatCountsTheBaseLevelGetsTheLevelsTheDataHolds)
	{
		const test::LogTail warnings("warnings.log");
		// Common tools count the base level too: one level more than the data holds.
		for (const DdsPixelFormat &format :
			{DdsPixelFormat::a8r8g8b8(), DdsPixelFormat::dxt5(), DdsPixelFormat::ati2()})
		{
			DdsFile file = formats::make_dds(format, formats::mip_chain(test::two_tone_blocks(16, 16)));
			ASSERT_EQ(file.header.mipmap_count, 4u);
			file.header.mipmap_count = 5;
			const auto image = load(file, format.is_block_compressed() &&
						format.encoding != formats::DdsEncoding::ati2
					? TextureFormatType::rgba_dxt5
					: TextureFormatType::rgba8);
			EXPECT_EQ(image->get_mipmap_count(), 4u);
			EXPECT_EQ(image->get_data(5), nullptr);
		}
		EXPECT_NE(warnings.text().find("File 'textures/test.dds' declares 5 mipmap levels after the base "
								  "level, but its data holds only 4."),
			std::string::npos);
	}

	TEST(DdsImage, DataTooShortForTheBaseLevelOrTooLargeIsRefused)
	{
		DdsFile file = plain_file(DdsPixelFormat::a8r8g8b8(), 4, 4);
		file.data.resize(60);
		expect_failure([&] { load(file); }, ExtendedExceptionType::io_error,
			invalid(L"Its base level needs 64 bytes, but only 60 bytes of pixel data follow the "
					L"header."));

		file.header.width = 0x40000000;
		file.header.height = 0x40000000;
		expect_failure([&] { load(file); }, ExtendedExceptionType::io_error,
			invalid(L"Its size of 1073741824 x 1073741824 x 1 texels is too large for a DDS file."));

		DdsFile cube = formats::make_dds_cube_map(DdsPixelFormat::dxt1(), dds::all_faces, faces(6, 8, 1));
		cube.data.resize(cube.data.size() - 1);
		expect_failure([&] { load(cube, TextureFormatType::rgba_dxt1); },
			ExtendedExceptionType::io_error,
			invalid(L"Its base level needs 192 bytes, but only 191 bytes of pixel data follow the "
					L"header."));
	}

	TEST(DdsImage, VolumeLevelsHaveTheirSlices)
	{
		DdsFile file;
		file.header.flags |= dds::depth;
		file.header.width = 4;
		file.header.height = 2;
		file.header.depth = 3;
		file.header.caps |= dds::complex;
		file.header.caps2 = dds::volume;
		const auto format = DdsPixelFormat::a8r8g8b8();
		file.header.pixel_format_flags = format.flags;
		file.header.bit_count = 32;
		file.header.red_mask = format.red_mask;
		file.header.green_mask = format.green_mask;
		file.header.blue_mask = format.blue_mask;
		file.header.alpha_mask = format.alpha_mask;
		file.data.assign(4 * 2 * 3 * 4, '\x11');
		const auto image = load(file);
		EXPECT_EQ(image->get_depth(), 3u);
		EXPECT_EQ(image->get_size(0), 96u);
		EXPECT_EQ(image->get_face_count(), 0u);
	}
}
