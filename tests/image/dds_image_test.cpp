/*
 * Tests of DDS loading, from the header checks to the texels handed to OpenGL. Files are mostly
 * built in memory by the formats writers, bent in one header field or in the data, and loaded
 * through small helpers; one test compares against ImageMagick's own decoding instead. The checks
 * cover the chosen GL format and type, row alignment, level and face offsets, decoded blocks, and
 * the exact text of exceptions and logged warnings. A log reader has to exist before the load
 * whose messages it checks.
 */
#include "foreign_files.hpp"
#include "image_fixtures.hpp"

#include "formats/dds_writer.hpp"
#include "formats/image_writers.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/gl/opengl.hpp"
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

		// This name reaches the loader with the bytes and comes back in its messages. The helper
		// invalid() and the expected warnings spell it out again, so a change here has to be made
		// there too.
		const std::wstring file_name = L"textures/test.dds";

		// The default request of rgba8 suits uncompressed files and also makes ATI1 and ATI2 data
		// decode on the CPU. DXT files need their matching format passed in, since DXT5 requested
		// as rgba8 is refused.
		std::shared_ptr<DdsImage> load(const DdsFile &file,
			TextureFormatType format = TextureFormatType::rgba8)
		{
			return std::make_shared<DdsImage>(test::memory_source(file_name, file.bytes()), format);
		}

		// For input that has to be damaged after it is serialized, such as a changed magic number
		// or a file cut off inside its header.
		std::shared_ptr<DdsImage> load_bytes(const std::string &bytes,
			TextureFormatType format = TextureFormatType::rgba8)
		{
			return std::make_shared<DdsImage>(test::memory_source(file_name, bytes), format);
		}

		// Passes when the action throws an ExtendedException of this type with this exact
		// description. Returning normally is recorded as a failure, and an exception of another
		// class leaves the helper and fails the test through GoogleTest. The message is narrowed
		// character by character for output, which is enough for the ASCII texts used here.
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


		// One level, no mipmaps and the writer's default layout, which pads rows to four bytes.
		// Tests that need a broken header change the returned value before loading it.
		DdsFile plain_file(const DdsPixelFormat &format, std::uint32_t width = 4,
			std::uint32_t height = 4)
		{
			return formats::make_dds(format, {test::pattern(width, height)});
		}

		/// The texels of a level as 8-bit RGBA, rows in the order of the file, for the layouts that
		/// ImageMagick writes and the S3TC decoding.
		std::vector<std::uint8_t> rgba_texels(const DdsImage &image, std::uint32_t level)
		{
			// Halving by shifts reaches zero on the shorter side first, so both sides are clamped.
			// For 13 × 7 at level 3 the shifts give 1 and 0, and the level is 1 × 1.
			const std::uint32_t width = std::max(1u, image.get_width() >> level);
			const std::uint32_t height = std::max(1u, image.get_height() >> level);
			const std::uint32_t format = image.get_format();
			// Formats other than GL_BGR and GL_RGB are taken as four bytes a texel, so luminance
			// and 16-bit layouts must not be passed in.
			const std::uint32_t texel_bytes = format == GL_BGR || format == GL_RGB ? 3 : 4;
			const std::uint32_t alignment = image.get_row_alignment();
			// Rounds the row up to the image's alignment. Thirteen RGB texels are 39 bytes:
			// alignment 1 keeps 39, alignment 4 gives (39 + 3) / 4 * 4 = 40. A wrong stride would
			// shear the picture from the second row on.
			const std::uint32_t row = (width * texel_bytes + alignment - 1) / alignment * alignment;
			EXPECT_EQ(image.get_size(level), row * height);
			const auto *data = static_cast<const std::uint8_t *>(image.get_data(level));
			std::vector<std::uint8_t> out;
			for (std::uint32_t y = 0; y < height; ++y)
			{
				for (std::uint32_t x = 0; x < width; ++x)
				{
					const std::uint8_t *p = data + y * row + x * texel_bytes;
					// Swapping bytes 0 and 2 for the BGR orders puts the result in the same order
					// as ImageMagick's RGBA output. Texels without alpha get 255, that is opaque.
					const bool blue_first = format == GL_BGR || format == GL_BGRA;
					out.push_back(blue_first ? p[2] : p[0]);
					out.push_back(p[1]);
					out.push_back(blue_first ? p[0] : p[2]);
					out.push_back(texel_bytes == 4 ? p[3] : 255);
				}
			}
			return out;
		}

		// Returns the largest difference of a single channel, to be held against a tolerance. A
		// size mismatch is recorded as a failure, and the loop then stops at the shorter vector so
		// that nothing is read past its end.
		int largest_difference(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b)
		{
			EXPECT_EQ(a.size(), b.size());
			int largest = 0;
			for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
			{
				largest = std::max(largest, std::abs(a[i] - b[i]));
			}
			return largest;
		}

		// One mip chain per face, with the face index passed on to the picture generator. A level
		// count of 0 asks for the full chain: size 256 gives nine levels, 256 down to 1.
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
		// Fatal on purpose, because the lines below index up to entry 35. The order of the entries
		// is tested along with their contents, so an entry inserted in the middle breaks the later
		// indices.
		ASSERT_EQ(table.size(), 36u);
		EXPECT_EQ(table[0].format, static_cast<std::uint32_t>(GL_RGBA));
		// Ten bits per colour: blue in bits 0 to 9 and red in bits 20 to 29. Blue lies lowest,
		// which is why the format is GL_BGRA.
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
		// The value sits in the low byte and alpha in the high byte of a two-byte texel.
		EXPECT_EQ(table[26].green_mask, 0xFFu);
		EXPECT_EQ(table[26].alpha_mask, 0xFF00u);
		EXPECT_EQ(table[33].element_size, 4u);
		EXPECT_EQ(table[33].format, static_cast<std::uint32_t>(GL_LUMINANCE_ALPHA));
		// Three-byte texels come last, read byte by byte.
		EXPECT_EQ(table[34].red_mask, 0xFF0000u);
		EXPECT_EQ(table[34].format, static_cast<std::uint32_t>(GL_BGR));
		EXPECT_EQ(table[35].red_mask, 0xFFu);
		EXPECT_EQ(table[35].format, static_cast<std::uint32_t>(GL_RGB));
		// The element is a single byte although the texel has three, since no GL type reads a
		// 24-bit unit.
		EXPECT_EQ(table[35].element_size, 1u);
		EXPECT_EQ(table[35].texel_bytes, 3u);
	}

	// ImageMagick's files as it decodes them itself: opaque images come as 24-bit texels (refused
	// before), rows are not padded (odd widths were refused or sheared), the mipmap count counts
	// the base level (a warning each time before), and DXT data decodes on the CPU when S3TC is
	// missing. ImageMagick writes no DXT3, so that file comes from the engine's writer.
	TEST(DdsImage, FilesOfImageMagickReadAsImageMagickDecodesThem)
	{
		using F = TextureFormatType;
		struct Case
		{
			const char *name;
			std::uint32_t width;
			std::uint32_t height;
			/// ImageMagick's options for writing the DDS file; null: the engine's writer makes a DXT3.
			const char *options;
			F requested;
			std::uint32_t mipmap_count;
			int tolerance;
		};
		// The mipmap counts leave out the base level: 16 × 16 has 8, 4, 2 and 1 below it, so 4,
		// and 32 × 16 has 5. Uncompressed cases must match exactly. DXT cases may differ by 2 per
		// channel, because two decoders can round the interpolated colours differently.
		const Case cases[] = {
			{"opaque", 13, 7, "-alpha off -define dds:compression=none", F::rgb8, 0, 0},
			{"with alpha", 13, 7, "-define dds:compression=none", F::rgba8, 0, 0},
			{"grayscale", 13, 7, "-colorspace gray -define dds:compression=none", F::l8, 0, 0},
			{"opaque with mipmaps", 16, 16, "-alpha off -define dds:compression=none", F::rgb8, 4, 0},
			{"with 3 levels", 16, 8, "-define dds:compression=none -define dds:mipmaps=2", F::rgba8, 2, 0},
			{"DXT1", 13, 7, "-alpha off -define dds:compression=dxt1", F::rgb_dxt1, 0, 2},
			{"DXT1 with mipmaps", 16, 16, "-alpha off -define dds:compression=dxt1", F::rgba_dxt1, 4, 2},
			{"DXT3", 13, 7, nullptr, F::rgba_dxt3, 0, 2},
			{"DXT5 with mipmaps", 32, 16, "-define dds:compression=dxt5", F::rgba_dxt5, 5, 2},
		};
		test::ToolDir tools;
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			const test::LogTail warnings("warnings.log");
			const RgbaImage picture = test::pattern(c.width, c.height);
			if (c.options != nullptr)
			{
				tools.write("in.png", formats::encode_png(picture));
				// Fatal, because the directory is shared by the cases: going on after a failed run
				// would load the out.dds left by the case before.
				ASSERT_TRUE(tools.run(test::magick + " in.png " + c.options + " out.dds"));
			}
			else
			{
				tools.write("out.dds", formats::make_dds(DdsPixelFormat::dxt3(), {picture}).bytes());
			}
			// The second member of the request is true so that DXT data comes out as plain texels.
			// With the format alone, as in load(), the same kind of data stays compressed, and
			// rgba_texels could not read it.
			const auto image = std::make_shared<DdsImage>(test::memory_source(file_name, tools.read("out.dds")),
				ImageRequest{c.requested, true});
			EXPECT_EQ(image->get_mipmap_count(), c.mipmap_count);
			EXPECT_LE(largest_difference(rgba_texels(*image, 0), tools.magick_rgba("out.dds")), c.tolerance);
			EXPECT_EQ(warnings.text(), "");
		}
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
		// Most widths are picked so that the packed row is not a multiple of four bytes and the
		// padding shows. Three R5G6B5 texels take 6 bytes, padded to 8, and four rows give 8 * 4.
		// One L16 texel takes 2 bytes, padded to 4.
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
			// The bytes must arrive unchanged. The loader describes the layout through format and
			// type and does not reorder channels.
			EXPECT_EQ(std::memcmp(image->get_data(0), file.data.data(), c.base_size), 0);
		}
	}

	TEST(DdsImage, RgbWithoutAlphaGetsTheComplementOfItsColourMasksAsAlpha)
	{
		const test::LogTail warnings("warnings.log");
		// X8R8G8B8 declares 32 bits but its masks hold 24: it loads as BGRA with alpha.
		const auto image = load(plain_file(DdsPixelFormat::x8r8g8b8()));
		// The three colour masks cover 0x00FFFFFF, and the complement of that is the alpha mask
		// expected here. With it the masks equal those of A8R8G8B8, hence the same format and
		// type.
		EXPECT_EQ(image->get_header().alpha_mask, 0xFF000000u);
		EXPECT_EQ(image->get_format(), static_cast<std::uint32_t>(GL_BGRA));
		EXPECT_EQ(image->get_type(), static_cast<std::uint32_t>(GL_UNSIGNED_INT_8_8_8_8_REV));
		EXPECT_EQ(warnings.text(), "");
	}

	TEST(DdsImage, X1R5G5B5MatchesNoLayoutOnceItsAlphaIsRepaired)
	{
		// Fifteen colour bits are declared as sixteen, so the alpha repair applies here too. The
		// complement of 0x7FFF in a 32-bit field is 0xFFFF8000, not the 0x8000 of A1R5G5B5, which
		// does load.
		const DdsFile file = plain_file(DdsPixelFormat::x1r5g5b5());
		expect_failure([&] { load(file); }, ExtendedExceptionType::io_error,
			invalid(L"Unsupported format for a valid DDS."));
	}

	TEST(DdsImage, LuminanceFlagWithoutRgbClearsGreenAndBlueAndWarns)
	{
		const test::LogTail warnings("warnings.log");
		DdsFile file = plain_file(DdsPixelFormat::l8(), 4, 4);
		// Stray masks that do not belong to an 8-bit layout. The file can still be matched as
		// GL_LUMINANCE because the loader clears them before it looks for a layout.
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
			// Breaks one rule of a header that is otherwise valid, so the expected message can
			// come from that rule alone.
			std::function<void(formats::DdsHeader &)> change;
			std::wstring message;
		};
		const std::wstring either = invalid(L"A valid DDS file must set either DDPF_FORCC or DDPF_RGB as "
											L"pixel format flags.");
		// Messages are compared whole, so their wording has to stay in step with the loader's.
		// Some cases set more than the broken field to get past other rules: the cube map that is
		// also a volume names one face, as a cube map without faces has its own message.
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
					// The depth flag and the volume cap are both set, which makes the zero depth
					// the one thing left to refuse.
					h.flags |= dds::depth;
					h.caps2 = dds::volume;
					h.depth = 0;
				},
				invalid(L"Volmue textures must have a depth greather than zero in a valid DDS file.")},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			// Built anew for each case, so one change does not carry over into the next.
			DdsFile file = plain_file(DdsPixelFormat::a8r8g8b8());
			c.change(file.header);
			expect_failure([&] { load(file); }, ExtendedExceptionType::io_error, c.message);
		}
	}

	TEST(DdsImage, HeaderRulesThatOnlyWarnAndRepair)
	{
		const test::LogTail warnings("warnings.log");
		// A 4 × 4 picture gives levels of 4, 2 and 1, hence the two mipmaps expected after
		// loading.
		DdsFile file = formats::make_dds(DdsPixelFormat::a8r8g8b8(),
			formats::mip_chain(test::pattern(4, 4)));
		file.header.caps = dds::texture | dds::mipmap; // mipmaps without DDSCAPS_COMPLEX
		file.header.alpha_mask = 0xFF000000;
		file.header.pixel_format_flags = dds::rgb; // an alpha mask on a format without alpha
		const auto image = load(file);
		EXPECT_EQ(image->get_mipmap_count(), 2u);
		// Comparing the whole text also fixes the order, caps before pixel format, and shows that
		// no third message is logged, for instance about the mipmap count.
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
		// Neither the mipmap cap nor the data backs this count. A count of 1 without the cap is
		// accepted quietly, as a later test shows, so the value here has to be larger.
		file.header.mipmap_count = 5;
		const auto image = load(file);
		EXPECT_EQ(image->get_mipmap_count(), 0u);
		EXPECT_NE(warnings.text().find("DDS files without mipmaps Can`t have a mipmap count greater than zero"),
			std::string::npos);
		// Asking for the size of a level past the last one gives 0 and does not throw.
		EXPECT_EQ(image->get_size(1), 0u);
	}

	TEST(DdsImage, WrongMagicNumber)
	{
		std::string bytes = plain_file(DdsPixelFormat::a8r8g8b8()).bytes();
		// The magic number is the four bytes "DDS " at the start of the file, so this replaces its
		// closing space.
		bytes[3] = 'X';
		expect_failure([&] { load_bytes(bytes); }, ExtendedExceptionType::io_error,
			invalid(L"Wrong magic number for a valid DDS."));
	}

	TEST(DdsImage, FileShorterThanItsHeaderFailsInTheDataSource)
	{
		// Sixty bytes hold the four of the magic number and 56 of the 124 header bytes. The error
		// comes from the data source, so its text is not checked here.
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
		// An empty error means the load must succeed. DXT2 is accepted where DXT3 is requested and
		// DXT4 where DXT5 is, while DXT1 goes with either of its two GL formats, and the requested
		// one is kept.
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
			// Works because the values of TextureFormatType are the GL constants themselves.
			EXPECT_EQ(image->get_format(), static_cast<std::uint32_t>(c.requested));
			// An 8 × 8 picture is four blocks of 4 × 4 texels: 32 bytes with blocks of 8 bytes, 64
			// with blocks of 16.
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
			{36, GL_RGBA, GL_UNSIGNED_SHORT, 8},
			{114, GL_LUMINANCE, GL_FLOAT, 4},
			{115, GL_LUMINANCE_ALPHA, GL_FLOAT, 8},
			{116, GL_RGBA, GL_FLOAT, 16},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.code);
			DdsFile file;
			file.header.width = 3;
			file.header.height = 2;
			file.header.pixel_format_flags = dds::fourcc;
			// The field holds a plain number here instead of four characters. The loader has to
			// map it to a format and type before treating the file as block-compressed.
			file.header.fourcc = c.code;
			// Matters for the three-byte format alone: 3 * 3 = 9 bytes are padded to 12. The other
			// rows are 12, 24 or 48 bytes long and stay as they are.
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
		// The characters are packed with the first in the lowest byte, giving 0x44434241, which is
		// 1145258561 in the message.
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
		// Decoded rows are tightly packed, so the 1 × 1 level takes 2 bytes and not 4. The face
		// size is therefore two bytes for each of the 5461 texels in the seven levels.
		EXPECT_EQ(image->get_row_alignment(), 1u);
		EXPECT_EQ(image->get_face_size(), 2u * (4096 + 1024 + 256 + 64 + 16 + 4 + 1));
		EXPECT_NE(infos.text().find("Uncompressing file 'textures/test.dds'."),
			std::string::npos);
		// Two tones per block decode exactly: red becomes byte 0, green byte 1.
		const auto *level0 = static_cast<const std::uint8_t *>(image->get_data(0));
		for (std::uint32_t i = 0; i < 64 * 64; ++i)
		{
			// Source texels have four bytes and decoded ones two, hence the different strides.
			// ASSERT ends the test at the first wrong texel instead of reporting up to 4096 of
			// them.
			ASSERT_EQ(level0[i * 2], base.pixels[i * 4]) << i;
			ASSERT_EQ(level0[i * 2 + 1], base.pixels[i * 4 + 1]) << i;
		}
		// The 2 × 2 and 1 × 1 levels hold the top-left texels of their single blocks.
		const auto *level5 = static_cast<const std::uint8_t *>(image->get_data(5));
		const auto *level6 = static_cast<const std::uint8_t *>(image->get_data(6));
		EXPECT_EQ(image->get_size(5), 8u);
		// Texel (1, 1) of a 2 × 2 level is the fourth one, so its two bytes start at 3 * 2 = 6.
		// This level is smaller than a block, and the decoder must write just the part of the
		// block that lies inside it.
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
		// Two endpoints, then 3-bit indices starting at the lowest bit. The three index bytes read
		// as 0xFAC688, whose lowest bits 000, 001, 010 and so on count from 0 to 7. The remaining
		// eight texels have index 0 and are not checked.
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
		// Swapping the endpoints with the same indices selects the other palette, which steps in
		// fifths: index 2 is (4 * 60 + 200) / 5 = 88. Indices 6 and 7 are then fixed at 0 and 255.
		file.data[0] = 60;
		file.data[1] = static_cast<char>(200);
		image = load(file);
		// The pointer has to be fetched again. Assigning the new image released the old one, and
		// the earlier pointer went with its data.
		values = static_cast<const std::uint8_t *>(image->get_data(0));
		const std::uint8_t six[8] = {60, 200, 88, 116, 144, 172, 0, 255};
		for (int i = 0; i < 8; ++i)
		{
			EXPECT_NEAR(values[i], six[i], 1) << i;
		}
	}

	TEST(DdsImage, DecodingNeedsSidesThatAreMultiplesOfFour)
	{
		// One side at a time is wrong, so each message must name the right one. The rule concerns
		// the ATI decoding: DXT pictures of 13 × 7 are decoded in the ImageMagick test.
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
		// The index is the position among the faces stored in the file, not the number of the cube
		// side. Negative Z is the last of the six sides but the second face here.
		EXPECT_EQ(image->get_faces(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z), 1u);
		EXPECT_EQ(image->get_mipmap_count(), 2u);
		// Runs one past the last level, which is 2 for a 4 × 4 face, so a missing face is asked
		// for at a missing level as well.
		for (std::uint32_t level = 0; level <= 3; ++level)
		{
			EXPECT_FALSE(image->has_face(level, GL_TEXTURE_CUBE_MAP_POSITIVE_Y));
		}
		EXPECT_TRUE(image->has_face(2, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z));
		EXPECT_FALSE(image->has_face(3, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z));
		// A face that is valid but absent gives null. A value that is no cube face at all throws,
		// as a later test checks.
		EXPECT_EQ(image->get_data(0, GL_TEXTURE_CUBE_MAP_POSITIVE_Y), nullptr);
	}

	TEST(DdsImage, Dxt5CubeMapFacesLieOneFaceSizeApart)
	{
		const auto file = formats::make_dds_cube_map(DdsPixelFormat::dxt5(), dds::all_faces,
			faces(6, 256, 0));
		const auto image = load(file, TextureFormatType::rgba_dxt5);
		// Blocks per level times 16 bytes. A side of 256 has 64 * 64 = 4096 blocks, and the levels
		// of 4, 2 and 1 texels still take one whole block each, hence the three ones at the end.
		const std::uint32_t face_size = 16 * (4096 + 1024 + 256 + 64 + 16 + 4 + 1 + 1 + 1);
		EXPECT_EQ(image->get_mipmap_count(), 8u);
		EXPECT_EQ(image->get_face_size(), face_size);
		const auto *start = static_cast<const std::uint8_t *>(image->get_data(0));
		EXPECT_EQ(image->get_data(0, GL_TEXTURE_CUBE_MAP_NEGATIVE_X), start + face_size);
		// Negative Z is the sixth face, so five whole faces come before it, then the 4096 blocks
		// of its base level.
		EXPECT_EQ(image->get_data(1, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z), start + 5 * face_size + 16 * 4096);
		// The smallest level of the last face is the last 16 bytes of the file, so an error in an
		// earlier offset shows up here.
		EXPECT_EQ(std::memcmp(image->get_data(8, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z),
					  file.data.data() + 6 * face_size - 16, 16),
			0);
	}

	TEST(DdsImage, FaceQueriesRefuseValuesThatAreNoCubeFace)
	{
		const auto image = load(plain_file(DdsPixelFormat::a8r8g8b8()));
		// This value is one below GL_TEXTURE_CUBE_MAP_POSITIVE_X, which tests the lower edge of
		// the face range.
		expect_failure([&] { image->has_face(0, 0x8514); }, ExtendedExceptionType::internal_error,
			L"Can`t find value 34068 in the switch");
		expect_failure([&] { image->get_faces(GL_TEXTURE_2D); }, ExtendedExceptionType::internal_error,
			L"Can`t find value 3553 in the switch");
		// An uncompressed image has no block size, so callers have to ask is_compressed() first.
		expect_failure([&] { image->get_block_size(); }, ExtendedExceptionType::internal_error,
			L"Can`t find value 0 in the switch");
	}

	// Most writers count the base level too; a file whose data holds exactly that many levels, or
	// a count of 1 for one level, loads without a warning. Counts the data cannot back still warn.
	TEST(DdsImage, MipmapCountsOfTheBaseLevelTooLoadQuietly)
	{
		struct Case
		{
			const char *name;
			// Levels in the data with the base level, while mipmap_count below is the expected
			// number without it. The declared count may follow either way of counting.
			std::uint32_t levels_written;
			std::uint32_t declared;
			bool mipmap_cap;
			std::uint32_t mipmap_count;
			const char *warning;
		};
		// A 16 × 16 picture has five levels. A declared 5 is read as including the base when the
		// data ends exactly there. With one byte more it no longer fits, so 5 is taken as levels
		// after the base, which the data cannot supply: it warns and is cut to 4.
		const Case cases[] = {
			{"levels after the base", 5, 4, true, 4, nullptr},
			{"all levels", 5, 5, true, 4, nullptr},
			{"one level counted as 1", 1, 1, false, 0, nullptr},
			{"one level counted as 1 with the cap", 1, 1, true, 0, nullptr},
			{"more than the data holds", 5, 7, true, 4,
				"File 'textures/test.dds' declares 7 mipmap levels after the base level, but its data "
				"holds only 4.\n"},
			{"all levels and a byte more", 5, 5, true, 4,
				"File 'textures/test.dds' declares 5 mipmap levels after the base level, but its data "
				"holds only 4.\n"},
		};
		// One uncompressed format, one that stays compressed and one that is decoded, as the rule
		// has to hold on all three ways through the loader.
		for (const DdsPixelFormat &format :
			{DdsPixelFormat::a8r8g8b8(), DdsPixelFormat::dxt5(), DdsPixelFormat::ati2()})
		{
			for (const Case &c : cases)
			{
				SCOPED_TRACE(c.name);
				const test::LogTail warnings("warnings.log");
				DdsFile file = formats::make_dds(format,
					formats::mip_chain(test::two_tone_blocks(16, 16), c.levels_written));
				file.header.mipmap_count = c.declared;
				// The complex cap goes with the mipmap cap, since mipmaps without it would log a
				// warning of their own.
				file.header.caps = dds::texture | (c.mipmap_cap ? dds::mipmap | dds::complex : 0);
				// The case is recognised by the end of its name, so renaming it would silently
				// drop the extra byte.
				if (std::string(c.name).ends_with("a byte more"))
				{
					file.data += '\0';
				}
				const bool dxt5 = format.encoding == formats::DdsEncoding::dxt5;
				const auto image = load(file, dxt5 ? TextureFormatType::rgba_dxt5 : TextureFormatType::rgba8);
				EXPECT_EQ(image->get_mipmap_count(), c.mipmap_count);
				EXPECT_EQ(image->get_data(c.mipmap_count + 1), nullptr);
				EXPECT_EQ(warnings.text(), c.warning == nullptr ? "" : c.warning);
			}
		}
	}

	// Layouts that ImageMagick does not write, as other tools store them: rows without padding and
	// a count of all levels. The data reaches the image as written, level by level.
	TEST(DdsImage, UnpaddedRowsOfOtherWritersAreReadAsStored)
	{
		struct Case
		{
			const char *name;
			DdsPixelFormat format;
			std::uint32_t width;
			std::uint32_t height;
			GLenum gl_format;
			std::uint32_t row_alignment;
		};
		// Widths are chosen so that unpadded rows of the smaller texels are not multiples of four,
		// such as 13 bytes for L8 or 18 for six R8G8B8 texels. Rows of 32-bit texels are multiples
		// of four anyway, and those cases expect alignment 4.
		const Case cases[] = {
			{"L8", DdsPixelFormat::l8(), 13, 7, GL_LUMINANCE, 1},
			{"R5G6B5", DdsPixelFormat::r5g6b5(), 13, 7, GL_RGB, 1},
			{"A8L8", DdsPixelFormat::a8l8(), 13, 7, GL_LUMINANCE_ALPHA, 1},
			{"L16", DdsPixelFormat::l16(), 5, 3, GL_LUMINANCE, 1},
			{"B8G8R8", DdsPixelFormat::packed(dds::rgb, 24, 0xFF0000, 0xFF00, 0xFF, 0), 13, 7, GL_BGR, 1},
			{"R8G8B8", DdsPixelFormat::packed(dds::rgb, 24, 0xFF, 0xFF00, 0xFF0000, 0), 6, 5, GL_RGB, 1},
			{"A8B8G8R8", DdsPixelFormat::a8b8g8r8(), 13, 7, GL_RGBA, 4},
			{"X8B8G8R8", DdsPixelFormat::packed(dds::rgb, 32, 0xFF, 0xFF00, 0xFF0000, 0), 13, 7, GL_RGBA, 4},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			const test::LogTail warnings("warnings.log");
			const auto chain = formats::mip_chain(test::pattern(c.width, c.height, 3));
			const formats::DdsLayout stored{.padded_rows = false, .count_includes_base = true};
			const DdsFile file = formats::make_dds(c.format, chain, stored);
			const auto image = load(file);
			EXPECT_EQ(image->get_format(), c.gl_format);
			EXPECT_EQ(image->get_row_alignment(), c.row_alignment);
			ASSERT_EQ(image->get_mipmap_count(), chain.size() - 1);
			std::size_t offset = 0;
			for (std::uint32_t level = 0; level < chain.size(); ++level)
			{
				const std::string expected = formats::encode_dds_level(c.format, chain[level], stored);
				// Fatal, because the comparison below reads as many bytes as expected from the
				// image.
				ASSERT_EQ(image->get_size(level), expected.size()) << level;
				EXPECT_EQ(std::memcmp(image->get_data(level), expected.data(), expected.size()), 0) << level;
				offset += expected.size();
			}
			// The levels together make up the whole data, so no bytes are left over between or
			// after them.
			EXPECT_EQ(offset, file.data.size());
			const bool luminance = (c.format.flags & dds::luminance) != 0;
			// The luminance layouts load correctly but still log the warning about their flag; the
			// others must stay quiet.
			EXPECT_EQ(warnings.text(), luminance ? "File 'textures/test.dds' is invalid. A valid DDS file must not set DDPF_LUMINANCE as pixel format flags.\n" : "");
		}
	}

	// Rows that both layouts could explain: the data size decides, then the pitch, and when both
	// fit the padded reading of old stays.
	TEST(DdsImage, RowPaddingIsDecidedByTheDataThenThePitch)
	{
		const auto chain = formats::mip_chain(test::pattern(13, 7));
		const formats::DdsLayout unpadded{.padded_rows = false};
		struct Case
		{
			const char *name;
			DdsFile file;
			std::uint32_t row_alignment;
		};
		DdsFile padded_with_more = formats::make_dds(DdsPixelFormat::l8(), {chain[0]});
		padded_with_more.data += std::string(40, '\0');
		// Unpadded rows take 13 * 7 = 91 bytes, padded ones 16 * 7 = 112. Forty more bytes give
		// 131, enough for both readings, so the size cannot decide. Fewer than 21 extra bytes
		// would rule out the padded reading and change what is tested.
		DdsFile unpadded_with_more = formats::make_dds(DdsPixelFormat::l8(), {chain[0]}, unpadded);
		unpadded_with_more.data += std::string(40, '\0');
		DdsFile pitchless = unpadded_with_more;
		// Clearing the flag makes the loader disregard the pitch, which leaves nothing to decide
		// by, so the padded reading applies.
		pitchless.header.flags &= ~dds::pitch;
		const Case cases[] = {
			{"padded data", formats::make_dds(DdsPixelFormat::l8(), chain), 4},
			{"unpadded data", formats::make_dds(DdsPixelFormat::l8(), chain, unpadded), 1},
			{"padded, more data than it needs", padded_with_more, 4},
			{"unpadded pitch, more data than both need", unpadded_with_more, 1},
			{"no pitch, more data than both need", pitchless, 4},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			EXPECT_EQ(load(c.file)->get_row_alignment(), c.row_alignment);
		}
	}

	// The S3TC rules block by block: DXT1 with c0 > c1 has four colours, otherwise three and
	// black, transparent only for RGBA_DXT1; DXT3 and DXT5 always have four colours.
	TEST(DdsImage, S3tcBlocksDecodeByTheirRules)
	{
		using F = TextureFormatType;
		using Texel = std::array<std::uint8_t, 4>;
		// Texel i takes colour index i % 4 and (DXT5) alpha index i % 8, (DXT3) alpha nibble i.
		using namespace std::string_literals;
		// Colours are little-endian 5:6:5 values: red is 0xF800, blue 0x001F. The byte 0xE4 holds
		// the 2-bit indices 0, 1, 2, 3 from its low end. The s suffix is needed because the string
		// contains zero bytes, and a plain literal would end at the first of them.
		const std::string red_then_blue = "\x00\xF8\x1F\x00\xE4\xE4\xE4\xE4"s;
		const std::string blue_then_red = "\x1F\x00\x00\xF8\xE4\xE4\xE4\xE4"s;
		// The low half of a byte comes first, so the sixteen texels have the values 0 to 15. Each
		// is scaled by 17 to reach eight bits, as in 7 * 17 = 119.
		const std::string nibbles = "\x10\x32\x54\x76\x98\xBA\xDC\xFE"s;
		// The same index bits as in the ATI1 test, stored twice to cover sixteen texels of 3 bits.
		const std::string alpha_indices = "\x88\xC6\xFA\x88\xC6\xFA"s;
		struct Case
		{
			const char *name;
			DdsPixelFormat format;
			F requested;
			std::string block;
			std::array<Texel, 8> first_texels;
		};
		// Red first means c0 > c1, and colour 2 is two thirds red and one third blue, 170 and 85.
		// Blue first gives the even mix 127 and then black. The DXT3 case also has blue first yet
		// expects 85 and 170, which shows that the order of the colours is ignored there.
		const Case cases[] = {
			{"DXT1 four colours", DdsPixelFormat::dxt1(), F::rgb_dxt1, red_then_blue,
				{{{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255},
					{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}}},
			{"DXT1 three colours and black", DdsPixelFormat::dxt1(), F::rgb_dxt1, blue_then_red,
				{{{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 255},
					{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 255}}}},
			{"DXT1 three colours and transparent black", DdsPixelFormat::dxt1(), F::rgba_dxt1,
				blue_then_red,
				{{{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0},
					{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}}},
			{"DXT3", DdsPixelFormat::dxt3(), F::rgba_dxt3, nibbles + blue_then_red,
				{{{0, 0, 255, 0}, {255, 0, 0, 17}, {85, 0, 170, 34}, {170, 0, 85, 51},
					{0, 0, 255, 68}, {255, 0, 0, 85}, {85, 0, 170, 102}, {170, 0, 85, 119}}}},
			{"DXT5 eight alphas", DdsPixelFormat::dxt5(), F::rgba_dxt5,
				"\xC8\x3C" + alpha_indices + red_then_blue,
				{{{255, 0, 0, 200}, {0, 0, 255, 60}, {170, 0, 85, 180}, {85, 0, 170, 160},
					{255, 0, 0, 140}, {0, 0, 255, 120}, {170, 0, 85, 100}, {85, 0, 170, 80}}}},
			{"DXT5 six alphas, 0 and 255", DdsPixelFormat::dxt5(), F::rgba_dxt5,
				"\x3C\xC8" + alpha_indices + red_then_blue,
				{{{255, 0, 0, 60}, {0, 0, 255, 200}, {170, 0, 85, 88}, {85, 0, 170, 116},
					{255, 0, 0, 144}, {0, 0, 255, 172}, {170, 0, 85, 0}, {85, 0, 170, 255}}}},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			DdsFile file = plain_file(c.format, 4, 4);
			// The block replaces the data of a one-block file, so a wrong length would test the
			// size checks of the loader instead of the decoding.
			ASSERT_EQ(c.block.size(), c.format.block_size());
			file.data = c.block;
			const DdsImage image(test::memory_source(file_name, file.bytes()), ImageRequest{c.requested, true});
			EXPECT_FALSE(image.is_compressed());
			EXPECT_EQ(image.get_format(), static_cast<std::uint32_t>(GL_RGBA));
			EXPECT_EQ(image.get_type(), static_cast<std::uint32_t>(GL_UNSIGNED_BYTE));
			const auto *texels = static_cast<const std::uint8_t *>(image.get_data(0));
			for (std::size_t i = 0; i < 8; ++i)
			{
				// The extra parentheses keep the preprocessor from splitting the braced list at
				// its commas.
				EXPECT_EQ((Texel{texels[i * 4], texels[i * 4 + 1], texels[i * 4 + 2], texels[i * 4 + 3]}),
					c.first_texels[i])
					<< i;
			}
		}
	}

	TEST(DdsImage, DataTooShortForTheBaseLevelOrTooLargeIsRefused)
	{
		DdsFile file = plain_file(DdsPixelFormat::a8r8g8b8(), 4, 4);
		// Four short of the 4 * 4 * 4 = 64 bytes that the base level needs.
		file.data.resize(60);
		expect_failure([&] { load(file); }, ExtendedExceptionType::io_error,
			invalid(L"Its base level needs 64 bytes, but only 60 bytes of pixel data follow the "
					L"header."));

		// Each side is 2 to the power of 30, so the number of texels is a multiple of 2 to the
		// power of 32 and would wrap to 0 in 32 bits. The loader must refuse such a size before
		// comparing it with the data.
		file.header.width = 0x40000000;
		file.header.height = 0x40000000;
		expect_failure([&] { load(file); }, ExtendedExceptionType::io_error,
			invalid(L"Its size of 1073741824 x 1073741824 x 1 texels is too large for a DDS file."));

		DdsFile cube = formats::make_dds_cube_map(DdsPixelFormat::dxt1(), dds::all_faces, faces(6, 8, 1));
		// An 8 × 8 DXT1 face has four blocks of 8 bytes, so six faces need 192. The message counts
		// the base levels of the six faces together, and one missing byte at the very end is
		// enough to refuse the file.
		cube.data.resize(cube.data.size() - 1);
		expect_failure([&] { load(cube, TextureFormatType::rgba_dxt1); },
			ExtendedExceptionType::io_error,
			invalid(L"Its base level needs 192 bytes, but only 191 bytes of pixel data follow the "
					L"header."));
	}

	TEST(DdsImage, VolumeLevelsHaveTheirSlices)
	{
		DdsFile file;
		// A volume needs the depth flag, a depth above zero and the volume cap together; a depth
		// without the cap is refused.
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
		// Width, height, slices and bytes per texel: 96 bytes, which the size of level 0 must
		// equal because it covers the three slices.
		file.data.assign(4 * 2 * 3 * 4, '\x11');
		const auto image = load(file);
		EXPECT_EQ(image->get_depth(), 3u);
		EXPECT_EQ(image->get_size(0), 96u);
		// Faces are counted for cube maps, so a volume reports none.
		EXPECT_EQ(image->get_face_count(), 0u);
	}
}
