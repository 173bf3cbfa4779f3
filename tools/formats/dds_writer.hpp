#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace loamwick::formats
{
	/// 8-bit RGBA pixels, rows in the order they are written to a file.
	struct RgbaImage
	{
		std::uint32_t width = 0;
		std::uint32_t height = 0;
		std::vector<std::uint8_t> pixels;

		RgbaImage() = default;
		RgbaImage(std::uint32_t width, std::uint32_t height);

		std::uint8_t *at(std::uint32_t x, std::uint32_t y) { return &pixels[(y * width + x) * 4]; }
		const std::uint8_t *at(std::uint32_t x, std::uint32_t y) const
		{
			return &pixels[(y * width + x) * 4];
		}
	};

	/// The base image followed by box-filtered halvings down to 1 × 1, at most `levels` images in
	/// all (0: the whole chain).
	std::vector<RgbaImage> mip_chain(const RgbaImage &base, std::uint32_t levels = 0);

	namespace dds
	{
		constexpr std::uint32_t caps = 0x1;
		constexpr std::uint32_t height = 0x2;
		constexpr std::uint32_t width = 0x4;
		constexpr std::uint32_t pitch = 0x8;
		constexpr std::uint32_t pixel_format = 0x1000;
		constexpr std::uint32_t mipmap_count = 0x20000;
		constexpr std::uint32_t linear_size = 0x80000;
		constexpr std::uint32_t depth = 0x800000;

		constexpr std::uint32_t alpha_pixels = 0x1;
		constexpr std::uint32_t fourcc = 0x4;
		constexpr std::uint32_t rgb = 0x40;
		constexpr std::uint32_t luminance = 0x20000;

		constexpr std::uint32_t complex = 0x8;
		constexpr std::uint32_t texture = 0x1000;
		constexpr std::uint32_t mipmap = 0x400000;

		constexpr std::uint32_t cubemap = 0x200;
		constexpr std::uint32_t positive_x = 0x400;
		constexpr std::uint32_t negative_x = 0x800;
		constexpr std::uint32_t positive_y = 0x1000;
		constexpr std::uint32_t negative_y = 0x2000;
		constexpr std::uint32_t positive_z = 0x4000;
		constexpr std::uint32_t negative_z = 0x8000;
		constexpr std::uint32_t all_faces = 0xFC00;
		constexpr std::uint32_t volume = 0x200000;

		/// The FourCC word of four characters, the first in the lowest byte.
		constexpr std::uint32_t make_fourcc(char a, char b, char c, char d)
		{
			return static_cast<std::uint8_t>(a) | (static_cast<std::uint8_t>(b) << 8) |
				(static_cast<std::uint8_t>(c) << 16) |
				(static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
		}
	}

	/// The 124-byte header after the magic, field by field, so that tests can break any of them.
	struct DdsHeader
	{
		std::uint32_t size = 124;
		std::uint32_t flags = dds::caps | dds::height | dds::width | dds::pixel_format;
		std::uint32_t height = 0;
		std::uint32_t width = 0;
		std::uint32_t pitch_or_linear_size = 0;
		std::uint32_t depth = 0;
		std::uint32_t mipmap_count = 0;
		std::array<std::uint32_t, 11> reserved{};
		std::uint32_t pixel_format_size = 32;
		std::uint32_t pixel_format_flags = 0;
		std::uint32_t fourcc = 0;
		std::uint32_t bit_count = 0;
		std::uint32_t red_mask = 0;
		std::uint32_t green_mask = 0;
		std::uint32_t blue_mask = 0;
		std::uint32_t alpha_mask = 0;
		std::uint32_t caps = dds::texture;
		std::uint32_t caps2 = 0;
		std::uint32_t caps3 = 0;
		std::uint32_t caps4 = 0;
		std::uint32_t reserved2 = 0;
	};

	enum class DdsEncoding
	{
		masks,
		dxt1,
		dxt3,
		dxt5,
		ati1,
		ati2
	};

	/// How pixels are stored: packed by bit masks, or in 4 × 4 blocks.
	struct DdsPixelFormat
	{
		DdsEncoding encoding = DdsEncoding::masks;
		std::uint32_t flags = 0;
		std::uint32_t fourcc = 0;
		std::uint32_t bit_count = 0;
		std::uint32_t red_mask = 0;
		std::uint32_t green_mask = 0;
		std::uint32_t blue_mask = 0;
		std::uint32_t alpha_mask = 0;

		/// Packed texels: each channel is scaled to the width of its mask. A luminance layout
		/// (`dds::luminance` in flags) takes its value from red.
		static DdsPixelFormat packed(std::uint32_t flags, std::uint32_t bit_count,
			std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha);
		static DdsPixelFormat a8r8g8b8();
		static DdsPixelFormat x8r8g8b8();
		static DdsPixelFormat a8b8g8r8();
		static DdsPixelFormat r5g6b5();
		static DdsPixelFormat x1r5g5b5();
		static DdsPixelFormat a1r5g5b5();
		static DdsPixelFormat a4r4g4b4();
		static DdsPixelFormat a2b10g10r10();
		static DdsPixelFormat l8();
		static DdsPixelFormat a8l8();
		static DdsPixelFormat l16();

		static DdsPixelFormat dxt1();
		/// "DXT2" and "DXT4" are stored as "DXT3" and "DXT5" with premultiplied colours; the
		/// encoder only labels them.
		static DdsPixelFormat dxt3(char last = '3');
		static DdsPixelFormat dxt5(char last = '5');
		/// One channel, taken from red.
		static DdsPixelFormat ati1();
		/// Two channels: the first block from red, the second from green.
		static DdsPixelFormat ati2();

		bool is_block_compressed() const { return encoding != DdsEncoding::masks; }
		/// Bytes of one 4 × 4 block (0 for packed layouts).
		std::uint32_t block_size() const;
	};

	/// A DDS file in parts: the header and the pixel data. Build one with `make_dds` or
	/// `make_dds_cube_map`, change what a test needs, then take `bytes()`.
	struct DdsFile
	{
		DdsHeader header;
		std::string data;

		std::string bytes() const;
	};

	/// How a writer lays out its data. The default is the engine's own: rows of packed layouts
	/// padded to 4 bytes, and a mipmap count of the levels after the base.
	struct DdsLayout
	{
		/// false: rows stored as they are, with the pitch of one unpadded row.
		bool padded_rows = true;
		/// true: the count of all levels, the base included, as most tools write it (1 for a
		/// single level, without DDSCAPS_MIPMAP).
		bool count_includes_base = false;
	};

	/// A 2D texture: levels[0] is the base level, each further image the next mipmap level.
	/// More than one level sets DDSCAPS_MIPMAP and a mipmap count of levels after the base.
	DdsFile make_dds(const DdsPixelFormat &format, const std::vector<RgbaImage> &levels);
	DdsFile make_dds(const DdsPixelFormat &format, const std::vector<RgbaImage> &levels,
		const DdsLayout &layout);

	/// A cube map: `faces` holds one level list per face bit set in `face_mask`, in the order
	/// +X, -X, +Y, -Y, +Z, -Z.
	DdsFile make_dds_cube_map(const DdsPixelFormat &format, std::uint32_t face_mask,
		const std::vector<std::vector<RgbaImage>> &faces);

	/// The encoded bytes of one image in a format, rows padded to 4 bytes for packed layouts.
	std::string encode_dds_level(const DdsPixelFormat &format, const RgbaImage &image);
	std::string encode_dds_level(const DdsPixelFormat &format, const RgbaImage &image,
		const DdsLayout &layout);

	/// Single 4 × 4 block encoders; `texels` holds 16 values (or RGBA quadruples) row by row.
	std::array<std::uint8_t, 8> encode_channel_block(const std::array<std::uint8_t, 16> &texels);
	std::array<std::uint8_t, 8> encode_colour_block(const std::array<std::uint8_t, 64> &texels,
		bool one_bit_alpha);
}
