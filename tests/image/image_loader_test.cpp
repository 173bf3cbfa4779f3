/*
 * Checks the way from a file's bytes to a decoded image: which codec takes a header, which error
 * reaches the caller, and how much a decoder reads at once. The fixture writes a file into a
 * temporary directory and loads it back through a file system mounted on that directory.
 * ImageLoader::get() is shared by the whole process, so codecs added by one test are still there
 * for the next, and the tests are arranged around that.
 */
#include "foreign_files.hpp"
#include "image_fixtures.hpp"
#include "support/temp_dir.hpp"

#include "formats/dds_writer.hpp"
#include "formats/image_writers.hpp"
#include "formats/j2k_writer.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/dir_archive.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/image/abstract_image.hpp"
#include "loamwick/image/dds_image.hpp"
#include "loamwick/image/image_codecs.hpp"
#include "loamwick/image/image_loader.hpp"
#include "loamwick/image/sdl_image.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <functional>

namespace loamwick
{
	namespace
	{
		/// Counts the questions it is asked and never accepts.
		class SilentCodec : public AbstractCodec
		{
		public:
			bool check(const ImageHeader &) const override
			{
				++checks;
				return false;
			}
			std::shared_ptr<AbstractImage> load(const std::shared_ptr<DataSource> &,
				const ImageRequest &) const override
			{
				return nullptr;
			}
			std::wstring get_name() const override { return L"Silent Codec"; }

			// Mutable because check is const and still has to count.
			mutable int checks = 0;
		};

		void register_once()
		{
			// The flag lives as long as the process, like the codecs, so later calls do not
			// register them twice.
			static bool registered = false;
			if (!registered)
			{
				register_image_codecs();
				registered = true;
			}
		}

		class ImageLoaderTest : public testing::Test
		{
		protected:
			ImageLoaderTest()
			{
				file_system.add_archive(std::make_shared<DirArchive>(dir.path().wstring()));
			}

			std::shared_ptr<AbstractImage> load(const std::string &name, const std::string &bytes,
				TextureFormatType format = TextureFormatType::rgba8)
			{
				dir.write(name, bytes);
				// Widens the name character by character, which suits ASCII names only.
				return ImageLoader::get().load(std::wstring(name.begin(), name.end()), format, file_system);
			}

			// Returns the description of the exception that loading must throw, after checking its
			// type. If the file loads after all, the test is marked failed and the result is
			// empty.
			std::wstring failure(const std::string &name, const std::string &bytes, int kind)
			{
				try
				{
					load(name, bytes);
					ADD_FAILURE() << name << " loaded";
				}
				catch (const ExtendedException &e)
				{
					EXPECT_EQ(e.get_type(), kind) << name;
					return e.get_description();
				}
				return L"";
			}

			// Declared before file_system, so the directory is destroyed after the file system
			// that reads from it.
			test::ScopedDir dir;
			FileSystem file_system;
		};

		const int io_error_kind = static_cast<int>(ExtendedExceptionType::io_error);

		/// A memory source that remembers the largest read it served.
		class RecordingSource : public MemorySource
		{
		public:
			RecordingSource(const std::wstring &name, const std::string &bytes)
				: MemorySource(name, L"", std::string_view(bytes))
			{
			}

			std::uint32_t read(void *buffer, std::uint32_t size) override
			{
				// Records the size asked for, not the size delivered, so one request for the whole
				// file shows up even if it is cut short.
				largest = std::max(largest, size);
				return MemorySource::read(buffer, size);
			}

			std::uint32_t largest = 0;
		};

		/// Texels that no encoder can shrink much, so that the files are large.
		formats::RgbaImage noise(std::uint32_t width, std::uint32_t height)
		{
			formats::RgbaImage image(width, height);
			std::uint32_t state = 12345;
			for (std::uint8_t &byte : image.pixels)
			{
				// A linear congruential generator that wraps modulo 2^32. The start value is
				// fixed, so each run gets the same texels, and the top byte is taken because the
				// low bits of such a generator repeat soon.
				state = state * 1664525u + 1013904223u;
				byte = static_cast<std::uint8_t>(state >> 24);
			}
			return image;
		}
	}

	// Peak memory of a load is the file once and what it decodes to: no decoder first copies the
	// whole file, as the SDL reader and the DDS block decoder did. (OpenJPEG keeps the coded data
	// of a tile itself, so a JPEG 2000 file is left out.)
	TEST(ImageDecoding, LargeFilesAreReadInPiecesInsteadOfCopiedWhole)
	{
		const formats::RgbaImage picture = noise(384, 384);
		test::ToolDir tools;
		tools.write("noise.png", formats::encode_png(picture));
		// Asserted, because without noise.jpg the JPEG case below would have no bytes to decode.
		ASSERT_TRUE(tools.run(test::magick + " noise.png -quality 98 noise.jpg"));
		using Decode = std::function<void(const std::shared_ptr<DataSource> &)>;
		const Decode sdl = [](const auto &source) { SdlImage image(source); };
		auto dds = [](TextureFormatType format, bool decode_s3tc) -> Decode {
			// Captures by value: the returned function runs after dds has ended, when its
			// parameters are gone.
			return [=](const auto &source) { DdsImage image(source, ImageRequest{format, decode_s3tc}); };
		};
		const auto chain = formats::mip_chain(picture);
		struct Case
		{
			const char *name;
			std::wstring file;
			std::string bytes;
			Decode decode;
		};
		const Case cases[] = {
			{"PNG", L"noise.png", formats::encode_png(picture), sdl},
			{"JPEG", L"noise.jpg", tools.read("noise.jpg"), sdl},
			{"BMP", L"noise.bmp", formats::encode_bmp(picture), sdl},
			{"TGA", L"noise.tga", formats::encode_tga(picture), sdl},
			{"ATI2 decoded", L"noise.dds",
				formats::make_dds(formats::DdsPixelFormat::ati2(), chain).bytes(),
				dds(TextureFormatType::rgba8, false)},
			{"DXT5 decoded", L"noise.dds",
				formats::make_dds(formats::DdsPixelFormat::dxt5(), chain).bytes(),
				dds(TextureFormatType::rgba_dxt5, true)},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			const auto source = std::make_shared<RecordingSource>(c.file, c.bytes);
			c.decode(source);
			// A quarter is strict enough to catch a mip level read whole: the top DXT5 level is
			// 384 * 384 = 147456 bytes, about three quarters of a full chain.
			EXPECT_LT(source->largest, source->get_size() / 4);
		}
	}

	TEST(ImageCodecs, RegistrationOrderIsDdsJpeg2000ThenSdl)
	{
		// Must be made before registration, or the lines logged there would fall before its start.
		// The exact text also needs this to be the first register_once call in the process.
		const test::LogTail infos("infos.log");
		register_once();
		const auto &codecs = ImageLoader::get().get_codecs();
		// At least three, since other tests may add codecs to the shared loader; asserted because
		// the indexing below depends on it.
		ASSERT_GE(codecs.size(), 3u);
		EXPECT_EQ(codecs[0]->get_name(), L"DDS Codec");
		EXPECT_EQ(codecs[1]->get_name(), L"J2k Codec");
		EXPECT_EQ(codecs[2]->get_name(), L"SDL Codec");
		EXPECT_EQ(infos.text(), "Using 'DDS Codec'.\nUsing 'J2k Codec'.\nUsing 'SDL Codec'.\n");
	}

	TEST(ImageCodecs, HeadersAreRecognisedByTheirSignatures)
	{
		ImageHeader dds{'D', 'D', 'S', ' '};
		// A JP2 file opens with a 12-byte signature box. The file type box follows, with its brand
		// at offset 20, so changing one letter there makes it another format.
		ImageHeader jp2{0, 0, 0, 0x0C, 'j', 'P', ' ', ' '};
		jp2[20] = 'j';
		jp2[21] = 'p';
		jp2[22] = '2';
		ImageHeader other_brand = jp2;
		other_brand[22] = 'x';
		const ImageHeader codestream{0xFF, 0x4F, 0xFF, 0x51};
		EXPECT_TRUE(DdsCodec().check(dds));
		EXPECT_FALSE(DdsCodec().check(jp2));
		EXPECT_TRUE(J2kCodec().check(jp2));
		EXPECT_FALSE(J2kCodec().check(other_brand));
		EXPECT_FALSE(J2kCodec().check(codestream));
		// The bare codestream that J2kCodec turns down is accepted here, which the routing test
		// for e.j2k relies on.
		EXPECT_TRUE(SdlCodec().check(codestream));
	}

	// The codecs, once registered, stay for the process: the case runs in a process of its own
	// (a death test's child runs only this case), whatever ran before it.
	TEST_F(ImageLoaderTest, WithoutCodecsNothingLoads)
	{
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		// The child answers through its exit status, so the empty codec list and the expected
		// message are folded into a single 0 or 1.
		EXPECT_EXIT(
			{
				const bool none = ImageLoader::get().get_codecs().empty();
				const std::wstring message = failure("a.png", test::png_rgba(test::pattern(2, 2)),
					static_cast<int>(ExtendedExceptionType::invalid_parameter));
				std::exit(none && message == L"Can`t load image 'a.png', because no codec "
												L"supports that format."
						? 0
						: 1);
			},
			testing::ExitedWithCode(0), "");
	}

	TEST_F(ImageLoaderTest, FilesAreRoutedToTheFirstCodecThatAcceptsThem)
	{
		register_once();
		const auto dds = load("t/a.dds", formats::make_dds(formats::DdsPixelFormat::dxt1(),
											  {test::pattern(4, 4)})
											  .bytes(),
			TextureFormatType::rgba_dxt1);
		EXPECT_EQ(dds->get_name(), L"DDS Image");
		EXPECT_TRUE(dds->is_compressed());
		EXPECT_EQ(load("t/b.jp2", formats::encode_jp2(test::pattern(4, 4), 3))->get_name(), L"J2kImage");
		EXPECT_EQ(load("t/c.png", test::png_rgba(test::pattern(4, 4)))->get_name(), L"SDL Image");
	}

	TEST_F(ImageLoaderTest, TheChosenCodecsFailureIsFinal)
	{
		register_once();
		// "DDS " always goes to the DDS reader; its validation failure is the result.
		std::string broken = formats::make_dds(formats::DdsPixelFormat::a8r8g8b8(), {test::pattern(4, 4)})
								 .bytes();
		// Byte 4 is the lowest byte of the little-endian header size. The value 124 has zeros in
		// the other three, so the size now reads as 1.
		broken[4] = 1;
		EXPECT_EQ(failure("d.dds", broken, io_error_kind),
			L"File 'd.dds' is invalid. Size of header is 1 bytes, but must be 124 bytes for valid DDS "
			L"files.");
		// A bare codestream lacks the file format boxes, so it goes to SDL_image, which refuses it.
		const std::string codestream = std::string("\xFF\x4F\xFF\x51", 4) + std::string(40, '\0');
		EXPECT_EQ(failure("e.j2k", codestream, io_error_kind), L"Can`t load file 'e.j2k' with SDL image.");
	}

	TEST_F(ImageLoaderTest, ShortOrMissingFilesFailBeforeAnyCodecIsAsked)
	{
		auto codec = std::make_shared<SilentCodec>();
		// The codec stays in the shared loader after this test. It accepts nothing, so it cannot
		// take files from the others.
		ImageLoader::get().add_codec(codec);
		// The codec test above indexes byte 22 of a header, so 20 bytes cannot fill one and
		// loading has to stop before the codecs.
		failure("short.png", std::string(20, 'x'), io_error_kind);
		EXPECT_EQ(codec->checks, 0);
		try
		{
			ImageLoader::get().load(L"missing.png", TextureFormatType::rgba8, file_system);
			ADD_FAILURE() << "loaded a missing file";
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::file_not_found));
			EXPECT_EQ(e.get_description(), L"Can`t find file 'missing.png'.");
		}
		EXPECT_EQ(codec->checks, 0);
	}
}
