/*
 * Feeds JPEG 2000 files to J2kImage and compares the samples, the GL format and type, the sizes
 * and the error texts with what went into the files. Most files come from the project's own writer
 * as byte strings and reach the decoder through an in-memory source, so each expected value
 * follows from the input picture or from a formula. The last test uses OpenJPEG's command line
 * tools instead, where the reference decoder supplies the expected bytes.
 */
#include "foreign_files.hpp"
#include "image_fixtures.hpp"

#include "formats/image_writers.hpp"
#include "formats/j2k_writer.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/image_codecs.hpp"
#include "loamwick/image/j2k_image.hpp"
#include "loamwick/image/sdl_image.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace loamwick
{
	namespace
	{
		using formats::J2kComponent;

		// Sample i is (start + i * step) modulo 2^precision, so a long ramp would wrap instead of
		// leaving the component's range. With precision 8, start 200 and step 7, eight samples run
		// from 200 to 249 without wrapping. The start must not be negative, because % keeps the
		// sign.
		J2kComponent plane(std::uint32_t precision, std::uint32_t count, std::int32_t start,
			std::int32_t step)
		{
			J2kComponent component;
			component.precision = precision;
			for (std::uint32_t i = 0; i < count; ++i)
			{
				component.samples.push_back((start + static_cast<std::int32_t>(i) * step) %
					(1 << precision));
			}
			return component;
		}

		J2kImage decode(const std::string &bytes)
		{
			return J2kImage(test::memory_source(L"textures/test.jp2", bytes));
		}

		// Hands back the text of the error that decoding raises, after checking that it is an
		// io_error. When nothing is thrown it records a failure and returns an empty string; the
		// fatal ASSERT macros can't be used here, since they need a function returning void.
		std::wstring description(const std::string &bytes)
		{
			try
			{
				decode(bytes);
			}
			catch (const ExtendedException &e)
			{
				EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::io_error));
				return e.get_description();
			}
			ADD_FAILURE() << "decoded";
			return L"";
		}
	}

	TEST(J2kImage, ThreeEightBitComponentsGiveRgbBytesTopRowFirst)
	{
		const formats::RgbaImage picture = test::pattern(5, 3);
		const J2kImage image = decode(formats::encode_jp2(picture, 3));
		EXPECT_EQ(image.get_width(), 5u);
		EXPECT_EQ(image.get_height(), 3u);
		EXPECT_EQ(image.get_format(), static_cast<std::uint32_t>(GL_RGB));
		EXPECT_EQ(image.get_type(), static_cast<std::uint32_t>(GL_UNSIGNED_BYTE));
		EXPECT_EQ(image.get_size(0), 5u * 3u * 3u);
		// The image has one level only: asking for the size of level 1 gives 0, while get_data()
		// further down returns the same pixels for level 3 as for level 0.
		EXPECT_EQ(image.get_size(1), 0u);
		EXPECT_EQ(image.get_row_alignment(), 1u);
		EXPECT_EQ(image.get_name(), L"J2kImage");
		EXPECT_EQ(image.get_data(0, GL_TEXTURE_CUBE_MAP_POSITIVE_X), nullptr);
		EXPECT_EQ(image.get_data(3), image.get_data(0));
		const auto *data = static_cast<const std::uint8_t *>(image.get_data(0));
		for (std::uint32_t i = 0; i < 15; ++i)
		{
			for (int c = 0; c < 3; ++c)
			{
				// The picture keeps four bytes per texel and the decoded image three, hence the
				// two strides. Alpha was left out when the file was written.
				ASSERT_EQ(data[i * 3 + c], picture.pixels[i * 4 + c]) << i << " " << c;
			}
		}
	}

	TEST(J2kImage, ComponentCountsSelectTheFormat)
	{
		const GLenum formats[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
		for (unsigned count = 1; count <= 4; ++count)
		{
			const J2kImage image = decode(formats::encode_jp2(test::pattern(4, 4), count));
			EXPECT_EQ(image.get_format(), formats[count - 1]);
			EXPECT_EQ(image.get_component_count(), count);
		}
	}

	TEST(J2kImage, MixedPrecisionsShiftToTheLargest)
	{
		// Two interleaved components of two bytes each make 8 * 2 * 2 = 32 bytes.
		const std::uint32_t texels = 4 * 2;
		const J2kImage image = decode(formats::encode_jp2(4, 2,
			{plane(8, texels, 200, 7), plane(12, texels, 4000, 13)}));
		EXPECT_EQ(image.get_type(), static_cast<std::uint32_t>(GL_UNSIGNED_SHORT));
		EXPECT_EQ(image.get_bytes_per_component(), 2u);
		EXPECT_EQ(image.get_size(0), texels * 2 * 2);
		std::vector<std::uint16_t> values(texels * 2);
		std::memcpy(values.data(), image.get_data(0), values.size() * 2);
		for (std::uint32_t i = 0; i < texels; ++i)
		{
			// The 8-bit component is shifted left by 12 - 8 = 4 bits to match the 12-bit one: 200
			// becomes 3200.
			EXPECT_EQ(values[i * 2], ((200 + i * 7) % 256) << 4) << i;
			// Samples are not scaled to the full range: 12 bits stay below 4096.
			EXPECT_EQ(values[i * 2 + 1], (4000 + i * 13) % 4096) << i;
		}
	}

	TEST(J2kImage, MoreThanSixteenBitsGiveUnsignedInts)
	{
		// 1 << 19 lies below 2^20, so the first sample passes through plane() unchanged, and it is
		// too large for 16 bits.
		const J2kImage image = decode(formats::encode_jp2(2, 2, {plane(20, 4, 1 << 19, 3)}));
		EXPECT_EQ(image.get_type(), static_cast<std::uint32_t>(GL_UNSIGNED_INT));
		std::uint32_t first = 0;
		std::memcpy(&first, image.get_data(0), 4);
		EXPECT_EQ(first, 1u << 19);
	}

	TEST(J2kImage, FiveComponentsAreRefused)
	{
		std::vector<J2kComponent> planes;
		for (int i = 0; i < 5; ++i)
		{
			// Sixteen samples fill the 4 × 4 picture, so the number of components is the only
			// thing to refuse.
			planes.push_back(plane(8, 16, i * 10, 1));
		}
		EXPECT_EQ(description(formats::encode_jp2(4, 4, planes)),
			L"Only images with one to four components are supported, not with 5 components.");
	}

	TEST(J2kImage, UndecodableFileNamesTheFile)
	{
		std::string bytes = formats::encode_jp2(test::pattern(8, 8), 3);
		// Half the file still starts with the JP2 signature, so the error comes from the missing
		// rest.
		bytes.resize(bytes.size() / 2);
		const std::wstring message = description(bytes);
		// rfind() from position 0 is a prefix test: whatever detail follows the file name may
		// differ.
		EXPECT_EQ(message.rfind(L"Can`t decode JPEG 2000 file 'textures/test.jp2'", 0), 0u)
			<< std::string(message.begin(), message.end());
		// The explicit length keeps the leading zero bytes, at which a plain C string would end.
		// The bytes form the head of a signature box with garbage for content.
		EXPECT_EQ(description(std::string("\0\0\0\x0CjP  garbage", 15)).rfind(
					  L"Can`t decode JPEG 2000 file 'textures/test.jp2'", 0),
			0u);
	}

	TEST(J2kImage, SetDataWritesOneTwoOrFourBytes)
	{
		std::uint8_t bytes[8] = {};
		J2kImage::set_data(bytes, 1, 0x1234, 2);
		// The index counts components, not bytes: component 1 of two bytes lies in bytes 2 and 3,
		// low byte first.
		EXPECT_EQ(bytes[2] | (bytes[3] << 8), 0x1234);
		try
		{
			J2kImage::set_data(bytes, 0, 1, 3);
			ADD_FAILURE() << "accepted 3 bytes";
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::internal_error));
			EXPECT_EQ(e.get_description(), L"Can`t find value 3 in the switch");
		}
	}

	// Files of OpenJPEG's own encoder, lossless and lossy, against its own decoder: the same
	// samples, at their precision, top row first. A bare codestream (.j2k) is no JP2 file and goes
	// to SDL_image, which refuses it.
	TEST(J2kImage, FilesOfTheReferenceEncoderMatchItsDecoder)
	{
		struct Case
		{
			const char *name;
			/// Makes in.png from picture.png.
			const char *make_input;
			const char *encoder_options;
			std::uint32_t components;
			std::uint32_t bytes_per_sample;
		};
		const Case cases[] = {
			{"RGB", "-alpha off", "", 3, 1},
			{"RGBA", "", "", 4, 1},
			{"grayscale", "-alpha off -colorspace gray -depth 8", "", 1, 1},
			{"16-bit grayscale", "-alpha off -colorspace gray -depth 16", "", 1, 2},
			{"lossy RGB", "-alpha off", "-r 20", 3, 1},
		};
		static const std::uint32_t formats_by_count[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
		test::ToolDir tools;
		tools.write("picture.png", formats::encode_png(test::pattern(41, 23)));
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			ASSERT_TRUE(tools.run(test::magick + " picture.png " + c.make_input + " in.png"));
			ASSERT_TRUE(tools.run(std::string("opj_compress -i in.png -o out.jp2 -n 3 ") + c.encoder_options));
			// The expected samples come from the encoded file, not from the source picture, so the
			// lossy case can be compared byte for byte too.
			ASSERT_TRUE(tools.run("opj_decompress -i out.jp2 -o back.png"));
			const std::string depth = c.bytes_per_sample == 2 ? "16" : "8";
			const char *layout = c.components == 1 ? "gray" : c.components == 3 ? "rgb" : "rgba";
			ASSERT_TRUE(tools.run(test::magick + " back.png -depth " + depth + " -endian LSB " + layout +
				":back.raw"));
			const std::string expected = tools.read("back.raw");
			const J2kImage image(test::memory_source(L"textures/plaster.jp2", tools.read("out.jp2")));
			EXPECT_EQ(image.get_width(), 41u);
			EXPECT_EQ(image.get_height(), 23u);
			EXPECT_EQ(image.get_format(), formats_by_count[c.components - 1]);
			EXPECT_EQ(image.get_type(),
				static_cast<std::uint32_t>(c.bytes_per_sample == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE));
			// Fatal on purpose: memcmp() below reads expected.size() bytes from the image.
			ASSERT_EQ(image.get_size(0), expected.size());
			EXPECT_EQ(std::memcmp(image.get_data(0), expected.data(), expected.size()), 0);
		}
		// in.png is still the RGB input of the last case.
		ASSERT_TRUE(tools.run("opj_compress -i in.png -o out.j2k -n 3"));
		const std::string codestream = tools.read("out.j2k");
		ImageHeader header{};
		std::memcpy(header.data(), codestream.data(), header.size());
		EXPECT_FALSE(J2kCodec().check(header));
		try
		{
			SdlImage image(test::memory_source(L"textures/plaster.j2k", codestream));
			ADD_FAILURE() << "SDL_image decoded a codestream";
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_description(), L"Can`t load file 'textures/plaster.j2k' with SDL image.");
		}
	}
}
