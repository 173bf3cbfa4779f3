/*
 * Loads textures through a live OpenGL context and reads back what the driver holds, comparing it
 * with the file's bytes, with the source picture or with a second decoding. The fixture writes
 * each file into a temporary directory that is mounted as an archive, and the texture finds it
 * there by name at its first use(). Reads go to the texture currently bound, which use() leaves
 * bound; after an unbind a test binds the object itself. The extension table and the allowed
 * extensions decide how a file is uploaded, so they must be set before use(). SetUp() resets both
 * for each test.
 */
#include "foreign_files.hpp"
#include "image_fixtures.hpp"
#include "support/gl_context.hpp"
#include "support/temp_dir.hpp"

#include "formats/dds_writer.hpp"
#include "formats/image_writers.hpp"
#include "formats/j2k_writer.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/dir_archive.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/dds_image.hpp"
#include "loamwick/image/file_texture.hpp"
#include "loamwick/image/image_loader.hpp"
#include "loamwick/image/render_texture.hpp"
#include "loamwick/resource/resource_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace loamwick
{
	namespace
	{
		using formats::DdsPixelFormat;
		using formats::RgbaImage;
		namespace dds = formats::dds;
		using F = TextureFormatType;

		// Describes the current context to the engine, so a context must be current: without one
		// glGetString() returns null. Tests copy the result and change single fields to imitate a
		// weaker driver.
		OpenglDriver real_driver()
		{
			OpenglDriver driver;
			driver.get_proc_address = &test::GlContext::get_proc_address;
			driver.version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
			driver.extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
			driver.query_max_texture_units = [] { return 8; };
			driver.query_max_anisotropy = [] {
				// Stays 0 if the driver rejects the query, as a failed glGet leaves its output
				// untouched.
				GLfloat value = 0;
				glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &value);
				return value;
			};
			return driver;
		}

		class TextureGlTest : public test::GlTest
		{
		protected:
			// The order matters: real_driver() calls GL, and allow_supported_extensions() reads
			// the table that init_opengl_extensions() fills.
			void SetUp() override
			{
				GlTest::SetUp();
				init_opengl_extensions(real_driver());
				// The fixture is built anew for each test, but the codecs are registered once per
				// process.
				static bool registered = false;
				if (!registered)
				{
					register_image_codecs();
					registered = true;
				}
				context.get_file_system().add_archive(std::make_shared<DirArchive>(dir.path().wstring()));
				allow_supported_extensions();
			}

			/// What a configuration that switches every extension on leaves allowed.
			void allow_supported_extensions()
			{
				// Takes only what has_extension() reports, so it has to run again after
				// init_opengl_extensions() gets another driver.
				OpenglExtensionSet supported;
				for (const auto &row : OpenglExtensionUtil::rows())
				{
					if (has_extension(row.value))
					{
						supported.insert(row.value);
					}
				}
				context.get_quality_settings().set_allowed_extensions(supported);
			}

			// Leaves the texture unloaded, so that the caller can still set target, filters or
			// mipmap count before use(). Writing the same file name again replaces the earlier
			// bytes. The name is widened character by character, which suits ASCII only.
			std::shared_ptr<FileTexture> file_texture(const std::string &file, const std::string &bytes,
				const Texture::Formats &formats)
			{
				dir.write(file, bytes);
				auto texture = std::make_shared<FileTexture>(L"texture", &context);
				texture->set_file_name(std::wstring(file.begin(), file.end()));
				texture->set_formats(formats);
				return texture;
			}

			// The driver's copy of a level, rows packed without padding.
			std::vector<std::uint8_t> read_level(GLenum target, GLint level, GLenum format, GLenum type,
				std::size_t bytes) const
			{
				// Sixteen spare bytes catch a small overrun inside the vector, and the first of
				// them must still hold the fill value afterwards.
				std::vector<std::uint8_t> out(bytes + 16, 0xEE);
				// With the default alignment of 4, a row of three RGB texels would take 12 bytes
				// instead of 9. The default is restored afterwards.
				glPixelStorei(GL_PACK_ALIGNMENT, 1);
				glGetTexImage(target, level, format, type, out.data());
				glPixelStorei(GL_PACK_ALIGNMENT, 4);
				EXPECT_EQ(out[bytes], 0xEE) << "the driver wrote more than expected";
				out.resize(bytes);
				return out;
			}

			// The length comes from the driver, so comparing the result with a slice of the file
			// checks the size of the level as well as its blocks.
			std::vector<std::uint8_t> read_compressed(GLenum target, GLint level) const
			{
				GLint size = 0;
				glGetTexLevelParameteriv(target, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
				std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
				gl::glGetCompressedTexImage(target, level, out.data());
				return out;
			}

			// A level that was never specified has width 0. Tests use this to show that a level is
			// absent, and loops use it to find the end of the chain.
			static GLint level_parameter(GLenum target, GLint level, GLenum name)
			{
				GLint value = 0;
				glGetTexLevelParameteriv(target, level, name, &value);
				return value;
			}

			static GLint parameter(GLenum target, GLenum name)
			{
				GLint value = 0;
				glGetTexParameteriv(target, name, &value);
				return value;
			}

			// Copies a slice of file data into the type that the read functions return. The range
			// is not checked: offset + size must lie within the data.
			static std::vector<std::uint8_t> bytes_of(const std::string &data, std::size_t offset,
				std::size_t size)
			{
				return {data.begin() + static_cast<std::ptrdiff_t>(offset),
					data.begin() + static_cast<std::ptrdiff_t>(offset + size)};
			}

			// Declared before the context and therefore destroyed after it, since the context's
			// file system holds an archive on this directory.
			test::ScopedDir dir;
			ResourceContext context;
		};

		/// Colours on one line through colour space, changing smoothly over the picture: what
		/// block encodings represent well, so the comparison with the driver's decoding is tight.
		RgbaImage gradient(std::uint32_t width, std::uint32_t height)
		{
			// t runs from 0 to 255 in reading order; for 16 × 16 texels it equals the texel's
			// index. Green falls from 255 to 55 while the others rise. Alpha stays at 128 or more,
			// so one-bit alpha keeps every texel opaque. The picture needs at least two texels, or
			// last would be 0 and the division would fail.
			RgbaImage image(width, height);
			const std::uint32_t last = width * height - 1;
			for (std::uint32_t y = 0; y < height; ++y)
			{
				for (std::uint32_t x = 0; x < width; ++x)
				{
					const std::uint32_t t = (y * width + x) * 255 / last;
					std::uint8_t *p = image.at(x, y);
					p[0] = static_cast<std::uint8_t>(t);
					p[1] = static_cast<std::uint8_t>(255 - t * 200 / 255);
					p[2] = static_cast<std::uint8_t>(40 + t * 150 / 255);
					p[3] = static_cast<std::uint8_t>(128 + t * 127 / 255);
				}
			}
			return image;
		}

		// Compares interleaved bytes, leaving out the channel with index skip_channel; the default
		// of -1 matches none. The loop follows the length of a, so b must be at least as long.
		int largest_difference(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b,
			int channels, int skip_channel = -1)
		{
			int largest = 0;
			for (std::size_t i = 0; i < a.size(); ++i)
			{
				if (static_cast<int>(i % channels) == skip_channel)
				{
					continue;
				}
				largest = std::max(largest, std::abs(a[i] - b[i]));
			}
			return largest;
		}
	}

	TEST_F(TextureGlTest, UncompressedLevelsReachTheDriverAsTheyAreInTheFile)
	{
		// 8 × 4 shrinks through 4 × 2 and 2 × 1 to 1 × 1, which gives four levels, numbered 0 to
		// 3.
		const auto chain = formats::mip_chain(test::pattern(8, 4));
		const auto file = formats::make_dds(DdsPixelFormat::a8r8g8b8(), chain);
		// Both an uncompressed and a compressed format are offered; the uncompressed file must end
		// up as the former.
		auto texture = file_texture("wall.dds", file.bytes(), {F::rgba8, F::rgba_dxt5});
		texture->use();
		ASSERT_TRUE(texture->is_loaded());
		EXPECT_EQ(texture->get_width(), 8u);
		EXPECT_EQ(texture->get_height(), 4u);
		EXPECT_EQ(level_parameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
		EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 3);
		std::size_t offset = 0;
		for (GLint level = 0; level < 4; ++level)
		{
			const std::size_t size = chain[level].width * chain[level].height * 4;
			// Read as little-endian 32-bit words, this format and type give the byte order blue,
			// green, red, alpha, which is how A8R8G8B8 lies in the file. No reordering is needed
			// before comparing.
			EXPECT_EQ(read_level(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, size),
				bytes_of(file.data, offset, size))
				<< level;
			offset += size;
		}
		EXPECT_EQ(texture->get_memory_size(), (32u + 8u + 2u + 1u) * 4u);
	}

	TEST_F(TextureGlTest, CompressedLevelsAreUploadedAsTheyAre)
	{
		const auto chain = formats::mip_chain(gradient(16, 16));
		const auto file = formats::make_dds(DdsPixelFormat::dxt5(), chain);
		auto texture = file_texture("wall.dds", file.bytes(), {F::rgba_dxt5});
		texture->use();
		EXPECT_EQ(level_parameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT),
			GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
		// DXT5 takes 16 bytes per 4 × 4 block, so 16 × 16 texels need 16 blocks or 256 bytes. The
		// 2 × 2 and 1 × 1 levels still occupy a whole block each.
		const std::uint32_t sizes[] = {256, 64, 16, 16, 16};
		std::size_t offset = 0;
		for (GLint level = 0; level < 5; ++level)
		{
			EXPECT_EQ(read_compressed(GL_TEXTURE_2D, level), bytes_of(file.data, offset, sizes[level]))
				<< level;
			offset += sizes[level];
		}
		// 16 × 16 texels at 8 bits, then the smaller levels.
		EXPECT_EQ(texture->get_memory_size(), 256u + 64u + 16u + 4u + 1u);
	}

	TEST_F(TextureGlTest, WrittenBlocksDecodeOnTheDriverCloseToTheirPicture)
	{
		const RgbaImage picture = gradient(16, 16);
		const std::vector<std::uint8_t> source = picture.pixels;
		struct Case
		{
			const char *name;
			DdsPixelFormat format;
			F internal;
			// Index of a channel to leave out, or -1. RGB_DXT1 has no alpha and reads back as
			// opaque, while the gradient's alpha varies.
			int skip_alpha;
		};
		const Case cases[] = {
			{"DXT1", DdsPixelFormat::dxt1(), F::rgb_dxt1, 3},
			{"DXT3", DdsPixelFormat::dxt3(), F::rgba_dxt3, -1},
			{"DXT5", DdsPixelFormat::dxt5(), F::rgba_dxt5, -1},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			auto texture = file_texture("blocks.dds", formats::make_dds(c.format, {picture}).bytes(),
				{c.internal});
			texture->use();
			const auto decoded = read_level(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, source.size());
			// The margin covers what the encodings lose: end points are stored with 5 or 6 bits
			// per channel, and a block has at most four colours.
			EXPECT_LE(largest_difference(decoded, source, 4, c.skip_alpha), 16);
		}
		// One-bit alpha: texels below half alpha become transparent black.
		RgbaImage cutout = picture;
		cutout.at(0, 0)[3] = 10;
		auto texture = file_texture("cutout.dds", formats::make_dds(DdsPixelFormat::dxt1(), {cutout}).bytes(),
			{F::rgba_dxt1});
		texture->use();
		const auto decoded = read_level(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, source.size());
		// Bytes 3 and 7 are the alpha of the first two texels. The first had 10 and is cut; its
		// neighbour had 128, just enough to become fully opaque.
		EXPECT_EQ(decoded[3], 0);
		EXPECT_EQ(decoded[7], 255);
	}

	TEST_F(TextureGlTest, EngineDecodingOfOneAndTwoChannelBlocksMatchesTheDriver)
	{
		// Five levels, from 8 × 16 to 1 × 1. The last three are narrower than a block, so the
		// engine must drop the block's surplus columns.
		const RgbaImage picture = test::pattern(8, 16);
		struct Case
		{
			const char *name;
			DdsPixelFormat format;
			F compressed;
			GLenum read_format;
			std::uint32_t channels;
		};
		const Case cases[] = {
			{"ATI1", DdsPixelFormat::ati1(), F::l_latc1, GL_LUMINANCE, 1},
			{"ATI2", DdsPixelFormat::ati2(), F::la_latc2, GL_LUMINANCE_ALPHA, 2},
			{"ATI2 as 3Dc", DdsPixelFormat::ati2(), F::la_3dc, GL_LUMINANCE_ALPHA, 2},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			const auto chain = formats::mip_chain(picture);
			const std::string bytes = formats::make_dds(c.format, chain).bytes();
			// Asking for the compressed format sends the blocks to the driver, whose decoding
			// becomes the reference. Below, the same bytes are requested as RGBA8, which makes the
			// engine decode them.
			auto on_driver = file_texture("a.dds", bytes, {c.compressed});
			on_driver->use();
			std::vector<std::vector<std::uint8_t>> driver_levels;
			for (GLint level = 0; level < 5; ++level)
			{
				const std::size_t size = chain[level].width * chain[level].height * c.channels;
				driver_levels.push_back(read_level(GL_TEXTURE_2D, level, c.read_format, GL_UNSIGNED_BYTE,
					size));
			}
			// Decoded by the engine, uploaded plain, read back: small levels keep their rows.
			auto decoded = file_texture("b.dds", bytes, {F::rgba8});
			decoded->use();
			for (GLint level = 0; level < 5; ++level)
			{
				const auto engine = read_level(GL_TEXTURE_2D, level, c.read_format, GL_UNSIGNED_BYTE,
					driver_levels[level].size());
				// One step of difference is allowed for rounding the values interpolated between a
				// block's end points.
				EXPECT_LE(largest_difference(engine, driver_levels[level], 1), 1) << level;
			}
		}
	}

	TEST_F(TextureGlTest, MipmapCountLimitsTheLevelsTakenFromTheImage)
	{
		const auto file = formats::make_dds(DdsPixelFormat::a8r8g8b8(),
			formats::mip_chain(test::pattern(256, 256)));
		// By default the writer counts only the levels below the base: 128 down to 1 are eight,
		// although the chain has nine images.
		ASSERT_EQ(file.header.mipmap_count, 8u);
		auto texture = file_texture("wall.dds", file.bytes(), {F::rgba8});
		// The count leaves out the base level: 3 gives the widths 256, 128, 64 and 32, so level 3
		// exists and level 4 does not.
		texture->set_mipmap_count(3);
		texture->use();
		EXPECT_EQ(level_parameter(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH), 32);
		EXPECT_EQ(level_parameter(GL_TEXTURE_2D, 4, GL_TEXTURE_WIDTH), 0);
		EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 3);
		// Complete with its four levels: a mipmapped filter samples it.
		glEnable(GL_TEXTURE_2D);
		glBegin(GL_QUADS);
		glTexCoord2f(0, 0);
		glVertex2f(-1, -1);
		glTexCoord2f(1, 0);
		glVertex2f(1, -1);
		glTexCoord2f(1, 1);
		glVertex2f(1, 1);
		glTexCoord2f(0, 1);
		glVertex2f(-1, 1);
		glEnd();
		glDisable(GL_TEXTURE_2D);
		const auto pixels = test::GlContext::get().read_pixels();
		// An incomplete texture behaves as if texturing were off, and the quad would show the
		// current colour, which is white by default.
		EXPECT_NE(std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 4),
			(std::vector<std::uint8_t>{255, 255, 255, 255}));

		// The new count takes effect through a fresh load. A count beyond what the file offers
		// stops at the file's last level, number 8 with 1 × 1 texels.
		texture->unload();
		texture->set_mipmap_count(9999);
		texture->use();
		EXPECT_EQ(level_parameter(GL_TEXTURE_2D, 8, GL_TEXTURE_WIDTH), 1);
		std::uint32_t expected = 0;
		// Sums all nine levels: 87381 texels of four bytes, 349524 bytes. Halving 1 gives 0, which
		// ends the loop.
		for (std::uint32_t size = 256; size >= 1; size /= 2)
		{
			expected += size * size * 4;
		}
		EXPECT_EQ(texture->get_memory_size(), expected);
	}

	TEST_F(TextureGlTest, ImagesWithoutMipmapsLetTheDriverBuildThem)
	{
		const RgbaImage picture = test::pattern(8, 8);
		auto texture = file_texture("a.png", test::png_rgba(picture), {F::rgba8});
		texture->use();
		// The driver fills the smaller levels, so the maximum level is left far above any real
		// chain. The memory size still counts the base level alone.
		EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_GENERATE_MIPMAP), GL_TRUE);
		EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 9999);
		EXPECT_EQ(level_parameter(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH), 1);
		EXPECT_EQ(texture->get_memory_size(), 8u * 8u * 4u);
		// The SDL image is stored bottom row first.
		const auto base = read_level(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, 8 * 8 * 4);
		// The first 32 bytes are one row of eight RGBA texels, and must equal the picture's last
		// row.
		EXPECT_EQ(std::memcmp(base.data(), picture.at(0, 7), 32), 0);

		// A driver without GL_SGIS_generate_mipmap (OpenGL 1.3) gets the base level only.
		OpenglDriver old = real_driver();
		// Automatic mipmaps are core from OpenGL 1.4, so both the version and the extension list
		// have to leave them out. The context underneath is unchanged; only the engine's view of
		// it differs.
		old.version = "1.3 Mesa";
		old.extensions = "GL_EXT_texture_compression_s3tc GL_EXT_texture_filter_anisotropic";
		init_opengl_extensions(old);
		ASSERT_FALSE(has_extension(OpenglExtensionType::sgis_generate_mipmap));
		texture->unload();
		texture->use();
		EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_GENERATE_MIPMAP), GL_FALSE);
		EXPECT_EQ(level_parameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);
		// With the maximum level at 0 the base level alone makes a complete texture, even under a
		// mipmapped filter.
		EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 0);
	}

	TEST_F(TextureGlTest, FiltersAndAnisotropyReachTheDriverAtTheNextBind)
	{
		OpenglDriver driver = real_driver();
		// A fixed limit below the 16 requested later makes the clamped result, 8, the same on any
		// driver.
		driver.query_max_anisotropy = [] { return 8.0f; };
		init_opengl_extensions(driver);
		auto texture = file_texture("a.png", test::png_rgba(test::pattern(4, 4)), {F::rgba8});
		texture->set_mipmap_filter(TextureMipmapType::linear);
		texture->set_anisotropic_filter(16);
		texture->use();
		EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
		GLfloat anisotropy = 0;
		glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
		EXPECT_EQ(anisotropy, 8.0f);

		texture->set_min_filter(TextureFilterType::nearest);
		texture->set_mag_filter(TextureFilterType::nearest);
		texture->set_wrap_s(TextureWrapType::clamp_to_edge);
		texture->set_wrap_t(TextureWrapType::mirrored_repeat);
		EXPECT_TRUE(texture->is_filter_changed());
		EXPECT_TRUE(texture->is_wrap_changed());
		// The setters only mark the state as changed; the driver keeps the old filter until use()
		// binds the texture again.
		EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
		texture->use();
		EXPECT_FALSE(texture->is_filter_changed());
		// The minification filter combines two settings: nearest within a level, and still linear
		// between levels from the earlier mipmap filter.
		EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
		EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
		EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
		EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);

		// Without mipmaps no anisotropy is set, whatever the texture asks for.
		auto plain = file_texture("b.png", test::png_rgba(test::pattern(4, 4)), {F::rgba8});
		plain->set_mipmap_filter(TextureMipmapType::none);
		plain->set_anisotropic_filter(4);
		plain->use();
		glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
		// 1.0 is GL's initial value, so the 4 requested above was not passed on.
		EXPECT_EQ(anisotropy, 1.0f);
		EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
	}

	TEST_F(TextureGlTest, CubeMapFacesGoToTheirTargets)
	{
		// The file holds two faces only, +X and then -Z. The different seeds give them different
		// texels, so a swapped target would show.
		std::vector<std::vector<RgbaImage>> faces{formats::mip_chain(test::pattern(4, 4, 1)),
			formats::mip_chain(test::pattern(4, 4, 2))};
		const auto file = formats::make_dds_cube_map(DdsPixelFormat::a8b8g8r8(),
			dds::positive_x | dds::negative_z, faces);
		auto texture = file_texture("sky.dds", file.bytes(), {F::rgba8});
		texture->set_target(TextureTargetType::cube_map);
		texture->use();
		EXPECT_EQ(read_level(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 1, GL_RGBA, GL_UNSIGNED_BYTE, 16),
			faces[1][1].pixels);
		EXPECT_EQ(read_level(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA, GL_UNSIGNED_BYTE, 64),
			faces[0][0].pixels);
		// A face missing from the file stays without storage, and the texture loads all the same.
		EXPECT_EQ(level_parameter(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, GL_TEXTURE_WIDTH), 0);
		EXPECT_EQ(parameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T), GL_REPEAT);

		const auto dxt = formats::make_dds_cube_map(DdsPixelFormat::dxt5(), dds::all_faces,
			std::vector<std::vector<RgbaImage>>(6, formats::mip_chain(gradient(8, 8))));
		auto compressed = file_texture("sky5.dds", dxt.bytes(), {F::rgba_dxt5});
		compressed->set_target(TextureTargetType::cube_map);
		compressed->use();
		// An 8 × 8 face has four blocks in its base and one in each of three smaller levels, 7 *
		// 16 = 112 bytes. Faces are stored whole, one after another; -Y is the fourth, so its base
		// starts at byte 336 and is 64 bytes long.
		const std::size_t face_size = 16 * (4 + 1 + 1 + 1);
		EXPECT_EQ(read_compressed(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0), bytes_of(dxt.data, 3 * face_size, 64));
	}

	TEST_F(TextureGlTest, TightlyPackedRowsOfOddWidthUploadUnsheared)
	{
		const RgbaImage picture = test::pattern(3, 3);
		auto texture = file_texture("a.jp2", formats::encode_jp2(picture, 3), {F::rgb8});
		texture->use();
		// Each row is 9 bytes. An upload that assumed rows aligned to four bytes would skip three
		// bytes after each row and shear the picture.
		const auto rgb = read_level(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, 27);
		for (std::uint32_t i = 0; i < 9; ++i)
		{
			for (int c = 0; c < 3; ++c)
			{
				EXPECT_EQ(rgb[i * 3 + c], picture.pixels[i * 4 + c]) << i;
			}
		}
	}

	TEST_F(TextureGlTest, VolumesUploadEverySlice)
	{
		formats::DdsFile file;
		const auto format = DdsPixelFormat::a8b8g8r8();
		// The header is filled by hand as a volume of 2 × 2 × 2 texels with a single level.
		file.header.flags |= dds::depth;
		file.header.width = 2;
		file.header.height = 2;
		file.header.depth = 2;
		file.header.caps |= dds::complex;
		file.header.caps2 = dds::volume;
		file.header.pixel_format_flags = format.flags;
		file.header.bit_count = 32;
		file.header.red_mask = format.red_mask;
		file.header.green_mask = format.green_mask;
		file.header.blue_mask = format.blue_mask;
		file.header.alpha_mask = format.alpha_mask;
		// 2 * 2 * 2 texels of four bytes make 32. The values run from 0 to 217 without repeating,
		// so swapped slices, rows or channels can't go unnoticed.
		for (int i = 0; i < 32; ++i)
		{
			file.data += static_cast<char>(i * 7);
		}
		auto texture = file_texture("fog.dds", file.bytes(), {F::rgba8});
		texture->set_target(TextureTargetType::texture_3d);
		texture->use();
		EXPECT_EQ(read_level(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, 32), bytes_of(file.data, 0, 32));
		EXPECT_EQ(parameter(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R), GL_REPEAT);
	}

	TEST_F(TextureGlTest, FailedLoadDeletesItsTextureObjectAndCanBeRetried)
	{
		const std::string dxt1 = formats::make_dds(DdsPixelFormat::dxt1(), {test::pattern(4, 4)}).bytes();
		dir.write("wall.dds", dxt1);
		// A texture made by name keeps the default format list.
		auto texture = std::make_shared<FileTexture>(L"wall", &context);
		texture->set_file_name(L"wall.dds");
		// Makes sure the first load has to fail: the default list offers nothing a DXT1 file can
		// be loaded as.
		ASSERT_EQ(texture->get_formats(), Texture::Formats{F::rgba_dxt5});
		try
		{
			texture->use();
			ADD_FAILURE() << "loaded";
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_description(), L"Can`t load DXT1 compressed DDS file as 'RGBA_DXT5' texture.");
		}
		EXPECT_FALSE(texture->is_loaded());
		// A failed use() must leave no GL object behind; the same texture then loads once its
		// formats fit the file.
		EXPECT_EQ(texture->get_texture_object(), 0u);

		texture->set_formats({F::rgba_dxt1});
		texture->use();
		EXPECT_TRUE(texture->is_loaded());
		EXPECT_NE(texture->get_texture_object(), 0u);
		// Kept aside because set_formats() unloads the texture, after which its own object name is
		// gone. The unload happens even though the new list still contains the format in use.
		const GLuint name = texture->get_texture_object();
		EXPECT_TRUE(glIsTexture(name));
		texture->set_formats({F::rgba_dxt1, F::rgba8});
		EXPECT_FALSE(texture->is_loaded());
		EXPECT_FALSE(glIsTexture(name));
		EXPECT_EQ(texture->get_memory_size(), 0u);
	}

	TEST_F(TextureGlTest, RenderTexturesAllocateAndAttachTheirLevel)
	{
		GLuint framebuffer = 0;
		gl::glGenFramebuffersEXT(1, &framebuffer);
		// The framebuffer must be bound first, because attach_2d() attaches to the one currently
		// bound. It also allocates the storage, so no use() is needed before.
		gl::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
		RenderTexture colour(L"reflection", &context);
		colour.set_formats({F::rgba8});
		colour.attach_2d(GL_COLOR_ATTACHMENT0_EXT, 32, 16);
		RenderTexture depth(L"reflection-depth", &context);
		depth.set_formats({F::d24});
		// Both attachments have the same size, which this framebuffer extension demands for
		// completeness.
		depth.attach_2d(GL_DEPTH_ATTACHMENT_EXT, 32, 16);
		EXPECT_EQ(gl::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum{GL_FRAMEBUFFER_COMPLETE_EXT});
		EXPECT_TRUE(colour.is_loaded());
		EXPECT_EQ(colour.get_width(), 32u);
		EXPECT_EQ(colour.get_depth(), 0u);
		EXPECT_EQ(colour.get_mipmap_count(), 0u);
		GLint attached = 0;
		gl::glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
			GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &attached);
		EXPECT_EQ(static_cast<GLuint>(attached), depth.get_texture_object());
		glBindTexture(GL_TEXTURE_2D, colour.get_texture_object());
		// GL's initial filter expects mipmaps, and a texture with a single level would be
		// incomplete under it.
		EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
		EXPECT_EQ(level_parameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 16);
		glBindTexture(GL_TEXTURE_2D, 0);
		// Returns drawing to the default framebuffer before the temporary one is deleted.
		gl::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
		gl::glDeleteFramebuffersEXT(1, &framebuffer);

		// The contents came from rendering and have no file behind them, so use() after an unload
		// has to throw instead of loading again.
		colour.unload();
		try
		{
			colour.use();
			ADD_FAILURE() << "reloaded";
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_description(),
				L"Can`t load render-texture 'reflection: 0', because resource is not reloadable.");
		}
	}

	// Without S3TC in the driver or in the configuration the DXT textures came out blank, with no
	// word in the logs. Their blocks are now decoded on the CPU, every level of every face, and
	// the texture holds what the driver would have decoded from them.
	TEST_F(TextureGlTest, WithoutS3tcDxtTexturesHoldTheTexelsTheDriverDecodesFromTheirBlocks)
	{
		// Neither 13 nor 7 is a multiple of four, so the blocks at the right and bottom edges are
		// only partly used.
		RgbaImage cutout = gradient(13, 7);
		for (std::uint32_t x = 0; x < 13; x += 3)
		{
			// Clears five scattered texels, in rows 0, 3, 6, 2 and 5, so that blocks with
			// transparent texels are decoded too. The remainder keeps the row within the height of
			// 7.
			cutout.at(x, x % 7)[3] = 0;
		}
		struct Case
		{
			const char *name;
			std::string bytes;
			F format;
			TextureTargetType target;
			// What the texels are stored as once the engine has decoded them: only RGB_DXT1 does
			// without an alpha channel.
			GLenum internal_without_s3tc;
		};
		const std::vector<std::vector<RgbaImage>> sky(6, formats::mip_chain(gradient(8, 8)));
		const Case cases[] = {
			{"DXT1 as RGB_DXT1", formats::make_dds(DdsPixelFormat::dxt1(), formats::mip_chain(cutout)).bytes(),
				F::rgb_dxt1, TextureTargetType::texture_2d, GL_RGB8},
			{"DXT1 as RGBA_DXT1", formats::make_dds(DdsPixelFormat::dxt1(), formats::mip_chain(cutout)).bytes(),
				F::rgba_dxt1, TextureTargetType::texture_2d, GL_RGBA8},
			{"DXT3", formats::make_dds(DdsPixelFormat::dxt3(), formats::mip_chain(cutout)).bytes(),
				F::rgba_dxt3, TextureTargetType::texture_2d, GL_RGBA8},
			{"DXT5", formats::make_dds(DdsPixelFormat::dxt5(), formats::mip_chain(cutout)).bytes(),
				F::rgba_dxt5, TextureTargetType::texture_2d, GL_RGBA8},
			{"DXT5 cube map", formats::make_dds_cube_map(DdsPixelFormat::dxt5(), dds::all_faces, sky).bytes(),
				F::rgba_dxt5, TextureTargetType::cube_map, GL_RGBA8},
		};
		// Reads the levels back as RGBA, face by face and largest first, so two textures of the
		// same shape give lists that match index by index. For a cube map three of the six faces
		// are sampled.
		auto levels_of = [&](const Texture &texture) {
			std::vector<std::vector<std::uint8_t>> levels;
			const GLenum bound = static_cast<GLenum>(texture.get_target());
			glBindTexture(bound, texture.get_texture_object());
			const auto faces = texture.get_target() == TextureTargetType::cube_map
				? std::vector<GLenum>{GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
					  GL_TEXTURE_CUBE_MAP_NEGATIVE_Z}
				: std::vector<GLenum>{GL_TEXTURE_2D};
			for (const GLenum face : faces)
			{
				// Ends at the first level of width 0, so the number of levels is measured too.
				for (GLint level = 0; level_parameter(face, level, GL_TEXTURE_WIDTH) > 0; ++level)
				{
					const auto size = static_cast<std::size_t>(level_parameter(face, level, GL_TEXTURE_WIDTH) *
						level_parameter(face, level, GL_TEXTURE_HEIGHT) * 4);
					levels.push_back(read_level(face, level, GL_RGBA, GL_UNSIGNED_BYTE, size));
				}
			}
			glBindTexture(bound, 0);
			return levels;
		};
		const OpenglDriver with_s3tc = real_driver();
		OpenglDriver without_s3tc = with_s3tc;
		const std::string name = "GL_EXT_texture_compression_s3tc";
		// Needs a real driver with S3TC: if the name were not found, erase() would throw.
		without_s3tc.extensions.erase(without_s3tc.extensions.find(name), name.size());
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			// The same call gives compressed or decoded textures, depending on the extension state
			// at the moment it runs.
			auto make = [&] {
				auto texture = file_texture("a.dds", c.bytes, {c.format});
				texture->set_target(c.target);
				texture->use();
				EXPECT_TRUE(texture->is_loaded());
				return texture;
			};
			// The reference is loaded while S3TC is available, so the driver decodes these blocks
			// itself.
			const auto compressed = make();
			EXPECT_FALSE(compressed->decodes_s3tc());
			const auto on_driver = levels_of(*compressed);
			ASSERT_GE(on_driver.size(), 3u);

			// Either obstacle alone must lead to decoding. The first keeps the full driver and
			// only removes the extension from the allowed set; the second also rebuilds that set
			// from the reduced driver.
			const std::pair<const char *, std::function<void()>> lacks[] = {
				{"the configuration switches it off",
					[&] {
						init_opengl_extensions(with_s3tc);
						auto allowed = context.get_quality_settings().get_allowed_extensions();
						allowed.erase(OpenglExtensionType::ext_texture_compression_s3tc);
						context.get_quality_settings().set_allowed_extensions(allowed);
					}},
				{"the driver lacks it",
					[&] {
						init_opengl_extensions(without_s3tc);
						allow_supported_extensions();
					}},
			};
			for (const auto &[why, lack] : lacks)
			{
				SCOPED_TRACE(why);
				lack();
				const auto decoded = make();
				EXPECT_TRUE(decoded->decodes_s3tc());
				// Level queries on a cube map need one of its faces, while binding needs the cube
				// map target itself.
				const GLenum face = c.target == TextureTargetType::cube_map ? GL_TEXTURE_CUBE_MAP_POSITIVE_X
																			 : GL_TEXTURE_2D;
				glBindTexture(static_cast<GLenum>(c.target), decoded->get_texture_object());
				EXPECT_EQ(level_parameter(face, 0, GL_TEXTURE_COMPRESSED), GL_FALSE);
				EXPECT_EQ(level_parameter(face, 0, GL_TEXTURE_INTERNAL_FORMAT),
					static_cast<GLint>(c.internal_without_s3tc));
				glBindTexture(static_cast<GLenum>(c.target), 0);
				const auto levels = levels_of(*decoded);
				// Fatal, because the loop below uses the same index for both lists.
				ASSERT_EQ(levels.size(), on_driver.size());
				// The driver's sampler rounds the colours between the end points its own way.
				for (std::size_t i = 0; i < levels.size(); ++i)
				{
					EXPECT_LE(largest_difference(levels[i], on_driver[i], 4), 1) << "level " << i;
				}
				// Brings S3TC back for the next obstacle and for the next case's reference
				// texture.
				init_opengl_extensions(with_s3tc);
				allow_supported_extensions();
			}
		}
		// A plain image meant to be compressed by the driver is uploaded as it is.
		init_opengl_extensions(without_s3tc);
		allow_supported_extensions();
		auto png = file_texture("a.png", test::png_rgba(cutout), {F::rgba_dxt5});
		png->use();
		glBindTexture(GL_TEXTURE_2D, png->get_texture_object());
		EXPECT_EQ(level_parameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
		// PNG images are stored bottom row first, hence the flipped picture.
		EXPECT_EQ(read_level(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, cutout.pixels.size()),
			formats::flipped(cutout).pixels);
		glBindTexture(GL_TEXTURE_2D, 0);
		EXPECT_EQ(png->get_memory_size(), 13u * 7u * 4u);
		init_opengl_extensions(with_s3tc);
		// One warning says so, however many textures are decoded.
		const std::string warning = "Can`t use S3TC compressed textures, because "
									"'GL_EXT_texture_compression_s3tc' extension is missing or switched "
									"off: their images are uploaded as uncompressed RGBA texels.";
		const std::string warnings = test::read_file("warnings.log");
		const auto first = warnings.find(warning);
		ASSERT_NE(first, std::string::npos);
		// Searching on from just behind the first match finds nothing, although ten textures were
		// decoded above.
		EXPECT_EQ(warnings.find(warning, first + 1), std::string::npos);
	}

	// Files that store their rows without padding upload unsheared at every level.
	TEST_F(TextureGlTest, UnpaddedRowsUploadUnsheared)
	{
		// The rows of this chain are 13, 6, 3 and 1 bytes long in L8, and none of them is a
		// multiple of four.
		const auto chain = formats::mip_chain(test::pattern(13, 7));
		const formats::DdsLayout unpadded{.padded_rows = false, .count_includes_base = true};
		const auto l8 = formats::make_dds(DdsPixelFormat::l8(), chain, unpadded);
		test::ToolDir tools;
		tools.write("in.png", formats::encode_png(test::pattern(16, 16)));
		// At 24 bits per texel the two smallest levels of this file have rows of 6 and 3 bytes.
		ASSERT_TRUE(tools.run(test::magick + " in.png -alpha off -define dds:compression=none out.dds"));
		const std::string magick_file = tools.read("out.dds");
		struct Case
		{
			const char *name;
			std::string bytes;
			F format;
			GLenum read_format;
			std::uint32_t texel_bytes;
		};
		const Case cases[] = {
			{"L8 of the engine's writer", l8.bytes(), F::l8, GL_LUMINANCE, 1},
			{"B8G8R8 of ImageMagick", magick_file, F::rgb8, GL_BGR, 3},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			auto texture = file_texture("rows.dds", c.bytes, {c.format});
			texture->use();
			glBindTexture(GL_TEXTURE_2D, texture->get_texture_object());
			// A DDS file starts with 4 bytes of magic and a header of 124; the texels follow.
			std::size_t offset = 128;
			GLint level = 0;
			for (; level_parameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH) > 0; ++level)
			{
				const auto size = static_cast<std::size_t>(level_parameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH) *
					level_parameter(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT)) * c.texel_bytes;
				EXPECT_EQ(read_level(GL_TEXTURE_2D, level, c.read_format, GL_UNSIGNED_BYTE, size),
					bytes_of(c.bytes, offset, size))
					<< level;
				offset += size;
			}
			// The offset grows only by levels found on the driver, so reaching the end of the file
			// proves that none was left out.
			EXPECT_EQ(offset, c.bytes.size()) << "every level of the file uploaded";
			EXPECT_GT(level, 3);
			glBindTexture(GL_TEXTURE_2D, 0);
		}
	}

	// The numbered formats of 16-bit and float RGBA store red first; they lost red to alpha.
	TEST_F(TextureGlTest, SixteenBitAndFloatRgbaKeepRedFirst)
	{
		struct Case
		{
			std::uint32_t fourcc;
			F format;
			GLenum type;
			std::uint32_t component_bytes;
		};
		// These files put a number into the fourcc field where others have four characters.
		const Case cases[] = {{36, F::rgba16, GL_UNSIGNED_SHORT, 2}, {116, F::rgba32f, GL_FLOAT, 4}};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.fourcc);
			formats::DdsFile file;
			file.header.width = 3;
			file.header.height = 2;
			file.header.pixel_format_flags = dds::fourcc;
			file.header.fourcc = c.fourcc;
			for (int i = 0; i < 3 * 2 * 4; ++i)
			{
				// Red, green, blue, alpha of each texel: 1000, 2000, 3000 and 4000 apart.
				const int value = (i % 4 + 1) * 1000 + i;
				if (c.type == GL_FLOAT)
				{
					// Dividing by a power of two is exact in a float, and the largest value, 4023,
					// stays below 1.
					const float f = static_cast<float>(value) / 8192.0f;
					file.data.append(reinterpret_cast<const char *>(&f), 4);
				}
				else
				{
					// The largest value gives 4023 * 16 = 64368, which still fits into 16 bits.
					const auto u = static_cast<std::uint16_t>(value * 16);
					file.data.append(reinterpret_cast<const char *>(&u), 2);
				}
			}
			auto texture = file_texture("wide.dds", file.bytes(), {c.format});
			texture->use();
			glBindTexture(GL_TEXTURE_2D, texture->get_texture_object());
			const auto read = read_level(GL_TEXTURE_2D, 0, GL_RGBA, c.type, file.data.size());
			// Reading back with the file's own component type allows an exact comparison; a swap
			// of red and alpha would change every texel.
			EXPECT_EQ(read, bytes_of(file.data, 0, file.data.size()));
			glBindTexture(GL_TEXTURE_2D, 0);
		}
	}
}
