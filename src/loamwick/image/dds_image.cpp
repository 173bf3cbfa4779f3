/*
 * Loads a DDS file into memory and serves its levels and faces to the texture code. The
 * constructor does all the work in a fixed order: the header is read, checked and repaired, then
 * the fourcc or the channel masks choose the pixel format and one of three storage kinds. Next the
 * mipmap count is cut to what the data really holds, and the data is read as it stands or decoded
 * block by block. The size computations depend on the storage kind, row alignment and repaired
 * header, so the steps cannot be swapped. The result holds one face after another, each with its
 * whole chain of levels, and the getters only look up offsets in it.
 */
#include "loamwick/image/dds_image.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/dds_mask_table.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace loamwick
{
	namespace
	{
		constexpr std::uint32_t ddsd_caps = 0x1;
		constexpr std::uint32_t ddsd_height = 0x2;
		constexpr std::uint32_t ddsd_width = 0x4;
		constexpr std::uint32_t ddsd_pitch = 0x8;
		constexpr std::uint32_t ddsd_pixelformat = 0x1000;
		constexpr std::uint32_t ddsd_depth = 0x800000;

		constexpr std::uint32_t ddpf_alphapixels = 0x1;
		constexpr std::uint32_t ddpf_fourcc = 0x4;
		constexpr std::uint32_t ddpf_rgb = 0x40;
		constexpr std::uint32_t ddpf_luminance = 0x20000;

		constexpr std::uint32_t ddscaps_complex = 0x8;
		constexpr std::uint32_t ddscaps_texture = 0x1000;
		constexpr std::uint32_t ddscaps_mipmap = 0x400000;

		constexpr std::uint32_t ddscaps2_cubemap = 0x200;
		// The six face bits together: first_face_bit shifted left by 0 to 5, which gives 0x400 to
		// 0x8000.
		constexpr std::uint32_t ddscaps2_faces = 0xFC00;
		constexpr std::uint32_t ddscaps2_volume = 0x200000;
		constexpr std::uint32_t first_face_bit = 0x400;

		// The 4 magic bytes and the 124 bytes of the header proper.
		constexpr std::uint32_t header_bytes = 128;
		constexpr std::uint64_t max_u32 = std::numeric_limits<std::uint32_t>::max();

		// The first character takes the lowest byte, so D, X, T, 1 gives 0x31545844, the value
		// that a little-endian read of these four bytes yields.
		constexpr std::uint32_t fourcc(char a, char b, char c, char d)
		{
			return static_cast<std::uint32_t>(a) | (static_cast<std::uint32_t>(b) << 8) |
				(static_cast<std::uint32_t>(c) << 16) | (static_cast<std::uint32_t>(d) << 24);
		}

		constexpr std::uint32_t fourcc_dxt1 = fourcc('D', 'X', 'T', '1');
		constexpr std::uint32_t fourcc_dxt2 = fourcc('D', 'X', 'T', '2');
		constexpr std::uint32_t fourcc_dxt3 = fourcc('D', 'X', 'T', '3');
		constexpr std::uint32_t fourcc_dxt4 = fourcc('D', 'X', 'T', '4');
		constexpr std::uint32_t fourcc_dxt5 = fourcc('D', 'X', 'T', '5');
		constexpr std::uint32_t fourcc_ati1 = fourcc('A', 'T', 'I', '1');
		constexpr std::uint32_t fourcc_ati2 = fourcc('A', 'T', 'I', '2');

		// Numeric format codes that share the header's fourcc word with the letter codes; being
		// below 256, they cannot equal a code of four letters.
		constexpr std::uint32_t d3dfmt_r8g8b8 = 20;
		constexpr std::uint32_t d3dfmt_a16b16g16r16 = 36;
		constexpr std::uint32_t d3dfmt_r32f = 114;
		constexpr std::uint32_t d3dfmt_g32r32f = 115;
		constexpr std::uint32_t d3dfmt_a32b32g32r32f = 116;

		// The size of a dimension at a mipmap level, rounded down but at least 1: 10 becomes 5, 2,
		// 1, 1. A zero gives 1 too. Shifting a 32-bit value by 32 or more is undefined, hence the
		// separate case.
		std::uint32_t halve(std::uint32_t value, std::uint32_t times)
		{
			return times >= 32 ? 1 : std::max(1u, value >> times);
		}

		// Rounds up to whole blocks of four, so 5 texels take 2 blocks. The sum is made in 64 bits
		// because adding 3 could wrap a size near the 32-bit limit.
		std::uint32_t blocks(std::uint32_t texels)
		{
			return static_cast<std::uint32_t>((static_cast<std::uint64_t>(texels) + 3) / 4);
		}

		// Products of 32-bit dimensions saturate instead of wrapping, so a huge header can never
		// pass for a small level.
		std::uint64_t multiply(std::uint64_t a, std::uint64_t b)
		{
			std::uint64_t result = 0;
			if (__builtin_mul_overflow(a, b, &result))
			{
				return std::numeric_limits<std::uint64_t>::max();
			}
			return result;
		}

		// Saturates like multiply, so an overflowing total still fails the comparisons with the
		// data size.
		std::uint64_t add(std::uint64_t a, std::uint64_t b)
		{
			std::uint64_t result = 0;
			if (__builtin_add_overflow(a, b, &result))
			{
				return std::numeric_limits<std::uint64_t>::max();
			}
			return result;
		}

		using ChannelPalette = std::array<std::uint8_t, 8>;

		// The eight values of a one-channel block's end values, in single precision on the 0 to 1
		// scale and truncated back to bytes.
		ChannelPalette make_palette(std::uint8_t end0, std::uint8_t end1)
		{
			const float e0 = end0 / 255.0f;
			const float e1 = end1 / 255.0f;
			std::array<float, 8> palette{};
			palette[0] = e0;
			palette[1] = e1;
			// The order of the end values selects the palette: a larger first one gives six steps
			// between the ends, otherwise there are four steps plus the fixed values 0 and 1.
			if (end0 > end1)
			{
				palette[2] = (6 * e0 + e1) / 7;
				palette[3] = (5 * e0 + 2 * e1) / 7;
				palette[4] = (4 * e0 + 3 * e1) / 7;
				palette[5] = (3 * e0 + 4 * e1) / 7;
				palette[6] = (2 * e0 + 5 * e1) / 7;
				palette[7] = (e0 + 6 * e1) / 7;
			}
			else
			{
				palette[2] = (4 * e0 + e1) / 5;
				palette[3] = (3 * e0 + 2 * e1) / 5;
				palette[4] = (2 * e0 + 3 * e1) / 5;
				palette[5] = (e0 + 4 * e1) / 5;
				palette[6] = 0;
				palette[7] = 1;
			}
			ChannelPalette bytes{};
			for (int i = 0; i < 8; ++i)
			{
				// The cast drops the fraction: with ends 255 and 0, entry 2 is 6/7 of 255, or
				// 218.57, and is stored as 218.
				bytes[i] = static_cast<std::uint8_t>(palette[i] * 255);
			}
			return bytes;
		}

		// Every pair of end values, computed once: decoding then costs a lookup per block.
		const ChannelPalette &palette_for(std::uint8_t end0, std::uint8_t end1)
		{
			// The first call builds 65,536 palettes of 8 bytes, 512 KiB that stay allocated until
			// the program ends. Concurrent first calls are fine, since C++ runs the initialiser of
			// a local static once.
			static const std::vector<ChannelPalette> palettes = [] {
				std::vector<ChannelPalette> all(256 * 256);
				for (int e0 = 0; e0 < 256; ++e0)
				{
					for (int e1 = 0; e1 < 256; ++e1)
					{
						all[e0 * 256 + e1] = make_palette(static_cast<std::uint8_t>(e0),
							static_cast<std::uint8_t>(e1));
					}
				}
				return all;
			}();
			// The first end value selects a run of 256 entries, as in the fill loop: ends 2 and 5
			// use entry 517.
			return palettes[end0 * 256 + end1];
		}

		// Joins bytes with the lowest first, whatever the host's byte order: 0x34, 0x12 gives
		// 0x1234. The count must not exceed 8, the size of the result.
		std::uint64_t little_endian(const std::uint8_t *bytes, int count)
		{
			std::uint64_t value = 0;
			for (int i = 0; i < count; ++i)
			{
				value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
			}
			return value;
		}

		// One 8-byte block of one channel: two end values and sixteen 3-bit palette indices. The
		// values go to every `stride`-th byte of `values`.
		void decode_channel_block(const std::uint8_t *block, std::uint8_t *values, std::uint32_t stride)
		{
			const ChannelPalette &palette = palette_for(block[0], block[1]);
			// Six bytes hold 48 bits, three for each of the 16 texels; texel 0 uses the lowest
			// bits, and the texels run row by row.
			const std::uint64_t indices = little_endian(block + 2, 6);
			for (int i = 0; i < 16; ++i)
			{
				values[i * stride] = palette[(indices >> (3 * i)) & 7];
			}
		}

		// The alpha half of a DXT5 block: the same layout as a channel block, with the palette of
		// the S3TC rules in integers.
		void decode_interpolated_alpha(const std::uint8_t *block, std::uint8_t *rgba)
		{
			const int a0 = block[0];
			const int a1 = block[1];
			const std::uint64_t indices = little_endian(block + 2, 6);
			for (int i = 0; i < 16; ++i)
			{
				const int code = static_cast<int>((indices >> (3 * i)) & 7);
				int alpha = 0;
				if (code < 2)
				{
					alpha = code == 0 ? a0 : a1;
				}
				else if (a0 > a1)
				{
					// The weights add up to 7 for codes 2 to 7. With a0 = 255 and a1 = 0, code 2
					// gives 6 * 255 / 7 = 218.
					alpha = ((8 - code) * a0 + (code - 1) * a1) / 7;
				}
				else if (code < 6)
				{
					// Here codes 2 to 5 are the steps and the weights add up to 5; codes 6 and 7
					// are left for fully transparent and fully opaque.
					alpha = ((6 - code) * a0 + (code - 1) * a1) / 5;
				}
				else
				{
					alpha = code == 6 ? 0 : 255;
				}
				// Only the fourth byte of a texel is written, so the colour half has to be decoded
				// before.
				rgba[i * 4 + 3] = static_cast<std::uint8_t>(alpha);
			}
		}

		// The alpha half of a DXT3 block: sixteen 4-bit values.
		void decode_explicit_alpha(const std::uint8_t *block, std::uint8_t *rgba)
		{
			const std::uint64_t values = little_endian(block, 8);
			for (int i = 0; i < 16; ++i)
			{
				// Multiplying by 17 spreads 0 to 15 evenly over 0 to 255: 8 becomes 136 and 15
				// becomes 255.
				rgba[i * 4 + 3] = static_cast<std::uint8_t>(((values >> (4 * i)) & 15) * 17);
			}
		}

		// Channels from 0 to 255, held as int because the palette sums reach 3 * 255 = 765.
		struct Rgb
		{
			int r, g, b;
		};

		Rgb expand_565(std::uint32_t colour)
		{
			const int r = static_cast<int>((colour >> 11) & 31);
			const int g = static_cast<int>((colour >> 5) & 63);
			const int b = static_cast<int>(colour & 31);
			// The top bits are repeated in the free low bits so that full intensity stays full:
			// red 31 gives 248 | 7 = 255, where a plain shift would stop at 248.
			return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
		}

		enum class ColourMode
		{
			/// DXT1: c0 <= c1 selects three colours and black, which is transparent with alpha.
			dxt1_rgb,
			dxt1_rgba,
			/// DXT3 and DXT5: always four colours, whatever the order of c0 and c1.
			four_colours
		};

		// The colour half of an S3TC block into sixteen RGBA texels, alpha opaque unless DXT1's
		// transparent black is chosen.
		void decode_colour_block(const std::uint8_t *block, std::uint8_t *rgba, ColourMode mode)
		{
			const auto c0 = static_cast<std::uint32_t>(little_endian(block, 2));
			const auto c1 = static_cast<std::uint32_t>(little_endian(block + 2, 2));
			const Rgb p0 = expand_565(c0);
			const Rgb p1 = expand_565(c1);
			std::array<std::array<std::uint8_t, 4>, 4> palette{};
			auto set = [&palette](int k, int r, int g, int b, int a) {
				palette[k] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
					static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a)};
			};
			set(0, p0.r, p0.g, p0.b, 255);
			set(1, p1.r, p1.g, p1.b, 255);
			// The raw 16-bit values are compared, not the expanded colours, since their order is
			// the DXT1 mode switch. With red ends of 255 and 0, the four-colour branch gives 170
			// and 85 for entries 2 and 3.
			if (mode == ColourMode::four_colours || c0 > c1)
			{
				set(2, (2 * p0.r + p1.r) / 3, (2 * p0.g + p1.g) / 3, (2 * p0.b + p1.b) / 3, 255);
				set(3, (p0.r + 2 * p1.r) / 3, (p0.g + 2 * p1.g) / 3, (p0.b + 2 * p1.b) / 3, 255);
			}
			else
			{
				set(2, (p0.r + p1.r) / 2, (p0.g + p1.g) / 2, (p0.b + p1.b) / 2, 255);
				set(3, 0, 0, 0, mode == ColourMode::dxt1_rgba ? 0 : 255);
			}
			// Four bytes hold sixteen 2-bit indices, texel 0 in the lowest bits.
			const std::uint64_t indices = little_endian(block + 4, 4);
			for (int i = 0; i < 16; ++i)
			{
				std::memcpy(rgba + i * 4, palette[(indices >> (2 * i)) & 3].data(), 4);
			}
		}

		// Texels beyond a level narrower or lower than a block are dropped.
		void place_block(const std::uint8_t *texels, std::uint32_t texel_bytes, std::uint8_t *corner,
			std::uint32_t width, std::uint32_t columns, std::uint32_t rows)
		{
			// A source row is 4 texels wide, a target row is the whole level's width. For a level
			// 6 texels wide, the second block copies 2 columns, so it cannot spill into the next
			// row.
			for (std::uint32_t r = 0; r < rows; ++r)
			{
				std::memcpy(corner + static_cast<std::size_t>(r) * width * texel_bytes,
					texels + r * 4 * texel_bytes, static_cast<std::size_t>(columns) * texel_bytes);
			}
		}

		[[noreturn]] void throw_invalid(const std::wstring &message,
			SourceLocation where = SourceLocation::current())
		{
			throw io_error(message, where);
		}

		[[noreturn]] void throw_switch(std::uint64_t value,
			SourceLocation where = SourceLocation::current())
		{
			throw internal_error(format_message(L"Can`t find value %1% in the switch", value), where);
		}

		void warn(const std::wstring &message)
		{
			log_warning(LogCategoryType::dds_image, message);
		}
	}

	// Leaves decode_s3tc false, so S3TC blocks that match the format stay compressed.
	DdsImage::DdsImage(std::shared_ptr<DataSource> source, TextureFormatType format)
		: DdsImage(std::move(source), ImageRequest{format})
	{
	}

	DdsImage::DdsImage(std::shared_ptr<DataSource> source, const ImageRequest &request)
		: BasicLoader(std::move(source))
	{
		init_dds_image(request);
	}

	void DdsImage::init_dds_image(const ImageRequest &request)
	{
		const auto magic = read_array<4>();
		if (magic[0] != 'D' || magic[1] != 'D' || magic[2] != 'S' || magic[3] != ' ')
		{
			throw_invalid(format_message(L"File '%1%' is invalid. Wrong magic number for a valid DDS.",
							  source_name()));
		}
		read_header();
		// Reset before a format is chosen: only prepare_uncompress gives bytes_per_texel a value,
		// and only keep_compressed turns compressed on.
		bytes_per_texel = 0;
		compressed = false;
		validate_header();
		count_faces();
		// The fourcc word counts only when its flag is set; otherwise the channel masks describe
		// the texels.
		if ((header.pixel_format_flags & ddpf_fourcc) != 0)
		{
			load_supported(request);
		}
		else
		{
			choose_masked_format();
		}
		// Needs the storage kind and the face count from above, and must run before any pixel is
		// read, because decoding and layout follow the mipmap count it settles.
		fit_levels_to_data();
		if (storage == Storage::decoded)
		{
			uncompress();
		}
		else
		{
			set_default_ptr(element_size);
		}
		lay_out_levels();
	}

	void DdsImage::read_header()
	{
		// The pointers are listed in the order of the words in the file, so moving one would shift
		// the values of the fields around it.
		Header &h = header;
		for (std::uint32_t *word : {&h.size, &h.flags, &h.height, &h.width, &h.pitch_or_linear_size,
				 &h.depth, &h.mipmap_count})
		{
			*word = read_uint32();
		}
		for (std::uint32_t &word : h.reserved)
		{
			word = read_uint32();
		}
		for (std::uint32_t *word : {&h.pixel_format_size, &h.pixel_format_flags, &h.fourcc,
				 &h.bit_count, &h.red_mask, &h.green_mask, &h.blue_mask, &h.alpha_mask, &h.caps,
				 &h.caps2, &h.caps3, &h.caps4, &h.reserved2})
		{
			*word = read_uint32();
		}
	}

	// Throws where the header cannot be interpreted and only logs where it breaks a convention. It
	// also repairs the header for the later steps: the depth is at least 1, the mipmap count is 0
	// without the mipmap cap, and the masks are made fit for the table lookup.
	void DdsImage::validate_header()
	{
		Header &h = header;
		const std::wstring &name = source_name();
		const bool cube_map = (h.caps2 & ddscaps2_cubemap) != 0;
		const bool volume = (h.caps2 & ddscaps2_volume) != 0;
		const bool complex = (h.caps & ddscaps_complex) != 0;
		const bool mipmaps = (h.caps & ddscaps_mipmap) != 0;
		const bool has_depth = (h.flags & ddsd_depth) != 0;
		const bool fourcc_format = (h.pixel_format_flags & ddpf_fourcc) != 0;
		const bool rgb = (h.pixel_format_flags & ddpf_rgb) != 0;
		const bool luminance = (h.pixel_format_flags & ddpf_luminance) != 0;

		if (h.size != 124)
		{
			throw_invalid(format_message(L"File '%1%' is invalid. Size of header is %2% bytes, but "
										 L"must be %3% bytes for valid DDS files.",
							  name, h.size, 124));
		}
		if (h.pixel_format_size != 32)
		{
			throw_invalid(format_message(L"File '%1%' is invalid. Size of pixel format header is %2% "
										 L"bytes, but must be %3% bytes for valid DDS files.",
							  name, h.pixel_format_size, 32));
		}
		const std::uint32_t required = ddsd_caps | ddsd_height | ddsd_width | ddsd_pixelformat;
		if ((h.flags & required) != required)
		{
			throw_invalid(format_message(L"File '%1%' is invalid. At least the DDSD_CAPS, "
										 L"DDSD_PIXELFORMAT, DDSD_WIDTH and DDSD_HEIGHT flags must be "
										 L"set for a valid DDS file.",
							  name));
		}
		if ((h.caps & ddscaps_texture) == 0)
		{
			throw_invalid(format_message(L"File '%1%' is invalid. At least the DDSCAPS_TEXTURE cap "
										 L"must be set for a valid DDS file.",
							  name));
		}
		if (cube_map && (h.caps2 & ddscaps2_faces) == 0)
		{
			throw_invalid(format_message(L"File '%1%' is invalid. At least one cube map face must be "
										 L"set for a valid cube map DDS file.",
							  name));
		}
		if (cube_map && volume)
		{
			throw_invalid(format_message(L"File '%1%' is invalid. A valid DDS file can only be a cube "
										 L"map or a volume, not both.",
							  name));
		}
		if (has_depth && !volume)
		{
			throw_invalid(format_message(L"File '%1%' is invalid. Only volmue textures can have a "
										 L"detph value in a valid DDS file.",
							  name));
		}
		if (cube_map && !complex)
		{
			warn(format_message(L"File '%1%' is invalid. DDSCAPS_COMPLEX cap should be set for a "
								L"valid cube map DDS file.",
				name));
		}
		if (volume && !complex)
		{
			warn(format_message(L"File '%1%' is invalid. DDSCAPS_COMPLEX cap should be set for a "
								L"valid volume DDS file.",
				name));
		}
		if (mipmaps && !complex)
		{
			warn(format_message(L"File '%1%' is invalid. DDSCAPS_COMPLEX cap should be set for a "
								L"valid DDS file with mipmaps.",
				name));
		}
		if (complex && !mipmaps && (h.caps2 & (ddscaps2_cubemap | ddscaps2_volume)) == 0)
		{
			warn(format_message(L"File '%1%' is invalid. DDSCAPS_COMPLEX cap should be set only if "
								L"the DDS file is a cube map, a volume and/or has mipmaps.",
				name));
		}
		const std::wstring either = format_message(L"File '%1%' is invalid. A valid DDS file must set "
												   L"either DDPF_FORCC or DDPF_RGB as pixel format "
												   L"flags.",
			name);
		if (fourcc_format && rgb)
		{
			throw_invalid(either);
		}
		if (luminance)
		{
			warn(format_message(L"File '%1%' is invalid. A valid DDS file must not set "
								L"DDPF_LUMINANCE as pixel format flags.",
				name));
		}
		if (!fourcc_format && !rgb)
		{
			// A file that sets only the luminance flag is accepted after the warning above.
			if (!luminance)
			{
				throw_invalid(either);
			}
			// The red mask carries the luminance.
			h.green_mask = 0;
			h.blue_mask = 0;
		}
		if (has_depth && h.depth == 0)
		{
			throw_invalid(format_message(L"File '%1%' is invalid. Volmue textures must have a depth "
										 L"greather than zero in a valid DDS file.",
							  name));
		}
		if (!has_depth)
		{
			// One slice lets the size products treat flat images and volumes alike.
			h.depth = 1;
		}
		// Writers that count the base level too write 1 for a single level.
		if (!mipmaps && h.mipmap_count > 1)
		{
			warn(format_message(L"File '%1%' is invalid. DDS files without mipmaps Can`t have a "
								L"mipmap count greater than zero",
				name));
		}
		if (!mipmaps)
		{
			h.mipmap_count = 0;
		}
		if ((h.pixel_format_flags & ddpf_alphapixels) == 0 && h.alpha_mask != 0)
		{
			warn(format_message(L"File '%1%' is invalid. Non alpha pixel formats must have a zero "
								L"alpha mask to be a valid DDS files",
				name));
			// Left in place, the stray mask would count in the bit sum below and take part in the
			// mask lookup.
			h.alpha_mask = 0;
		}
		if (rgb)
		{
			// If the masks do not account for all the bits, alpha is taken to be what the colours
			// leave free. Masks 0xFF0000, 0xFF00 and 0xFF with 32 bits and no alpha mask cover 24,
			// so alpha becomes 0xFF000000. The complement spans all 32 bits even when bit_count is
			// smaller.
			const auto bits = std::popcount(h.red_mask) + std::popcount(h.green_mask) +
				std::popcount(h.blue_mask) + std::popcount(h.alpha_mask);
			if (static_cast<std::uint32_t>(bits) != h.bit_count)
			{
				h.alpha_mask = ~(h.red_mask ^ h.green_mask ^ h.blue_mask);
			}
		}
	}

	// Each index is the number of stored faces before that one, which is its position in the data.
	// With only positive x and positive y present, the indices are 0, 1, 1, 2, 2, 2 and the count
	// is 2. Without face bits the count stays 0, so size computations use at least 1.
	void DdsImage::count_faces()
	{
		face_count = 0;
		for (std::uint32_t i = 0; i < 6; ++i)
		{
			face_indices[i] = face_count;
			if ((header.caps2 & (first_face_bit << i)) != 0)
			{
				++face_count;
			}
		}
	}

	// Only records how the data is to be handled and reads no pixels. ATI1 and ATI2 blocks are
	// kept if the texture asks for a matching format and decoded otherwise. S3TC blocks must match
	// the request, and decode_s3tc then decides between keeping and decoding them.
	void DdsImage::load_supported(const ImageRequest &request)
	{
		const TextureFormatType requested = request.format;
		const std::uint32_t code = header.fourcc;
		auto plain = [&](std::uint32_t gl_format, std::uint32_t gl_type, std::uint32_t size,
						 std::uint32_t texel_bytes) {
			format = gl_format;
			type = gl_type;
			element_size = size;
			plain_texel_bytes = texel_bytes;
			storage = Storage::plain;
		};
		auto keep_compressed = [&] {
			// The enumerator's value is passed on as the OpenGL compressed format, so the request
			// must have been matched to the blocks before this is called.
			format = static_cast<std::uint32_t>(requested);
			type = 0;
			// Single-byte elements keep set_default_ptr from reordering bytes inside a block.
			element_size = 1;
			compressed = true;
			storage = Storage::compressed;
		};
		auto refuse = [&](const wchar_t *kind) {
			throw_invalid(format_message(L"Can`t load %1% compressed DDS file as '%2%' texture.",
							  std::wstring(kind), requested));
		};
		switch (code)
		{
		case d3dfmt_r8g8b8:
			plain(GL_RGB, GL_UNSIGNED_BYTE, 1, 3);
			return;
		// Both store red first: the names give the channels from the highest bits down.
		case d3dfmt_a16b16g16r16:
			plain(GL_RGBA, GL_UNSIGNED_SHORT, 2, 8);
			return;
		case d3dfmt_r32f:
			plain(GL_LUMINANCE, GL_FLOAT, 4, 4);
			return;
		case d3dfmt_g32r32f:
			plain(GL_LUMINANCE_ALPHA, GL_FLOAT, 4, 8);
			return;
		case d3dfmt_a32b32g32r32f:
			plain(GL_RGBA, GL_FLOAT, 4, 16);
			return;
		case fourcc_ati1:
			if (requested == TextureFormatType::l_latc1)
			{
				keep_compressed();
				return;
			}
			prepare_uncompress(BlockKind::ati1);
			return;
		case fourcc_dxt1:
			if (requested != TextureFormatType::rgb_dxt1 && requested != TextureFormatType::rgba_dxt1)
			{
				refuse(L"DXT1");
			}
			if (!request.decode_s3tc)
			{
				keep_compressed();
				return;
			}
			// The request decides whether the black of three-colour blocks is opaque or
			// transparent, as the file does not say.
			prepare_uncompress(requested == TextureFormatType::rgb_dxt1 ? BlockKind::dxt1_rgb
																		 : BlockKind::dxt1_rgba);
			return;
		case fourcc_ati2:
			if (requested == TextureFormatType::la_3dc || requested == TextureFormatType::la_latc2)
			{
				keep_compressed();
				return;
			}
			prepare_uncompress(BlockKind::ati2);
			return;
		// DXT2 and DXT4 have the block layouts of DXT3 and DXT5 and differ in that their colours
		// are premultiplied by alpha; the colours are passed on as stored.
		case fourcc_dxt2:
		case fourcc_dxt3:
			if (requested != TextureFormatType::rgba_dxt3)
			{
				refuse(L"DXT3");
			}
			if (!request.decode_s3tc)
			{
				keep_compressed();
				return;
			}
			prepare_uncompress(BlockKind::dxt3);
			return;
		case fourcc_dxt4:
		case fourcc_dxt5:
			if (requested != TextureFormatType::rgba_dxt5)
			{
				refuse(L"DXT5");
			}
			if (!request.decode_s3tc)
			{
				keep_compressed();
				return;
			}
			prepare_uncompress(BlockKind::dxt5);
			return;
		default:
			throw_invalid(format_message(L"Unkown format '%1%'.", code));
		}
	}

	void DdsImage::choose_masked_format()
	{
		const DdsMaskEntry *entry =
			find_dds_mask(header.red_mask, header.green_mask, header.blue_mask, header.alpha_mask);
		if (entry == nullptr)
		{
			throw_invalid(format_message(L"File '%1%' is invalid. Unsupported format for a valid DDS.",
							  source_name()));
		}
		format = entry->format;
		type = entry->type;
		element_size = entry->element_size;
		plain_texel_bytes = entry->texel_bytes;
		storage = Storage::plain;
	}

	// Checks the size and sets the output format; uncompress does the decoding once
	// fit_levels_to_data has settled the levels.
	void DdsImage::prepare_uncompress(BlockKind kind)
	{
		log_info(LogCategoryType::dds_image, format_message(L"Uncompressing file '%1%'.", source_name()));
		const bool s3tc = kind != BlockKind::ati1 && kind != BlockKind::ati2;
		// S3TC decodes any size, as the driver does; the channel formats keep their old limit.
		if (!s3tc && header.height % 4 != 0)
		{
			throw_invalid(format_message(L"Can`t uncompressed DDS file because height is %1% and not a "
										 L"multible of four.",
							  header.height));
		}
		// Only the base level is tested; smaller levels, such as 2 x 2, are trimmed by
		// place_block.
		if (!s3tc && header.width % 4 != 0)
		{
			throw_invalid(format_message(L"Can`t uncompressed DDS file because width is %1% and not a "
										 L"multible of four.",
							  header.width));
		}
		block_kind = kind;
		switch (kind)
		{
		case BlockKind::ati1:
			format = GL_LUMINANCE;
			bytes_per_texel = 1;
			break;
		case BlockKind::ati2:
			format = GL_LUMINANCE_ALPHA;
			bytes_per_texel = 2;
			break;
		// The S3TC kinds share RGBA output; DXT1 without alpha gets 255 in the fourth byte.
		default:
			format = GL_RGBA;
			bytes_per_texel = 4;
			break;
		}
		type = GL_UNSIGNED_BYTE;
		compressed = false;
		storage = Storage::decoded;
	}

	// Bytes per 4 x 4 block. It is asked only for compressed or decoded storage, so the numeric
	// format codes do not get here.
	std::uint32_t DdsImage::get_block_size() const
	{
		switch (header.fourcc)
		{
		case fourcc_dxt1:
		case fourcc_ati1:
			return 8;
		case fourcc_dxt2:
		case fourcc_dxt3:
		case fourcc_dxt4:
		case fourcc_dxt5:
		case fourcc_ati2:
			return 16;
		default:
			throw_switch(header.fourcc);
		}
	}

	// Bytes that one face's level takes in the file. A 5 x 5 DXT1 level needs 2 x 2 blocks of 8
	// bytes, 32 in all.
	std::uint64_t DdsImage::stored_level_size(std::uint32_t level) const
	{
		const std::uint32_t width = halve(header.width, level);
		const std::uint32_t height = halve(header.height, level);
		const std::uint32_t depth = halve(header.depth, level);
		switch (storage)
		{
		case Storage::compressed:
			return multiply(multiply(multiply(get_block_size(), blocks(width)), blocks(height)),
				blocks(depth));
		case Storage::decoded:
			// The decoder reads every slice's blocks.
			return multiply(multiply(multiply(get_block_size(), blocks(width)), blocks(height)), depth);
		case Storage::plain:
			break;
		}
		// Rounds the row up to the alignment: 5 texels of 3 bytes take 16 bytes with alignment 4
		// and 15 with alignment 1.
		const std::uint64_t row = (multiply(width, plain_texel_bytes) + row_alignment - 1) /
			row_alignment * row_alignment;
		return multiply(multiply(row, height), depth);
	}

	// Bytes that one face's level takes in memory. It differs from the stored size only when
	// blocks are decoded: an 8 x 8 DXT1 level grows from 32 to 256 bytes.
	std::uint64_t DdsImage::loaded_level_size(std::uint32_t level) const
	{
		if (storage != Storage::decoded)
		{
			return stored_level_size(level);
		}
		const std::uint64_t texels = multiply(multiply(halve(header.width, level),
												  halve(header.height, level)),
			halve(header.depth, level));
		return multiply(texels, bytes_per_texel);
	}

	std::uint32_t DdsImage::data_bytes() const
	{
		return BasicLoader::get_size() - header_bytes;
	}

	// File bytes of the first levels across all stored faces. The sum stops early, so a result
	// above data_bytes says only that the levels do not fit.
	std::uint64_t DdsImage::stored_chain_size(std::uint32_t levels) const
	{
		const std::uint64_t faces = std::max(face_count, 1u);
		const std::uint64_t available = data_bytes();
		std::uint64_t total = 0;
		// Every level takes a byte at least, so a huge count ends once it passes the data.
		for (std::uint32_t level = 0; level < levels && total <= available; ++level)
		{
			total = add(total, multiply(stored_level_size(level), faces));
		}
		return total;
	}

	void DdsImage::choose_row_alignment()
	{
		// Writers differ: some pad each row to 4 bytes, most store rows as they are. Only the
		// smaller levels may tell them apart, so the data size decides first, then the pitch.
		const std::uint64_t available = data_bytes();
		const std::uint32_t declared = header.mipmap_count;
		// Both helpers set row_alignment because stored_level_size reads it. A successful test
		// therefore leaves the right value behind, and the method can return at once.
		auto proves = [&](std::uint32_t alignment) {
			row_alignment = alignment;
			// The data must be filled exactly, with the declared count taken first without and
			// then with the base level. A 3 x 2 RGB image without mipmaps proves alignment 4 with
			// 24 bytes and alignment 1 with 18.
			return stored_chain_size(declared + 1) == available ||
				(declared > 0 && stored_chain_size(declared) == available);
		};
		auto holds_base = [&](std::uint32_t alignment) {
			row_alignment = alignment;
			return stored_chain_size(1) <= available;
		};
		if (proves(4))
		{
			return;
		}
		if (proves(1))
		{
			return;
		}
		const std::uint64_t packed_row = multiply(header.width, plain_texel_bytes);
		const std::uint64_t padded_row = (packed_row + 3) / 4 * 4;
		// The pitch can decide only where packed and padded rows differ, and its answer counts
		// only if the base level then fits the data.
		if ((header.flags & ddsd_pitch) != 0 && packed_row != padded_row)
		{
			if (header.pitch_or_linear_size == packed_row && holds_base(1))
			{
				return;
			}
			if (header.pitch_or_linear_size == padded_row && holds_base(4))
			{
				return;
			}
		}
		// The order matters: the test of 1 comes last, so its value remains when it is the only
		// one that fits.
		if (!holds_base(4) && holds_base(1))
		{
			return;
		}
		// The failed tests above may have left 1 behind.
		row_alignment = 4;
	}

	void DdsImage::fit_levels_to_data()
	{
		const std::uint64_t faces = std::max(face_count, 1u);
		const std::uint64_t available = data_bytes();
		// Sizes and offsets are kept in 32 bits. The loaded size is tested as well because
		// decoding enlarges the data: an 8-byte DXT1 block becomes 64 bytes of RGBA.
		if (multiply(stored_level_size(0), faces) > max_u32 ||
			multiply(loaded_level_size(0), faces) > max_u32)
		{
			throw_invalid(format_message(L"File '%1%' is invalid. Its size of %2% x %3% x %4% texels "
										 L"is too large for a DDS file.",
							  source_name(), header.width, header.height, header.depth));
		}
		if (storage == Storage::plain)
		{
			choose_row_alignment();
		}
		// Computed again because the row alignment may have changed since the first check.
		const std::uint64_t base = multiply(stored_level_size(0), faces);
		if (base > available)
		{
			throw_invalid(format_message(L"File '%1%' is invalid. Its base level needs %2% bytes, but "
										 L"only %3% bytes of pixel data follow the header.",
							  source_name(), base, available));
		}
		std::uint64_t stored = 0;
		std::uint64_t loaded = 0;
		std::uint32_t levels = 0;
		// The bound is inclusive as mipmap_count leaves out the base level. Level 0 has passed the
		// checks above, so levels ends at 1 or more and levels - 1 cannot wrap.
		while (levels <= header.mipmap_count)
		{
			const std::uint64_t next_stored = add(stored, multiply(stored_level_size(levels), faces));
			const std::uint64_t next_loaded = add(loaded, multiply(loaded_level_size(levels), faces));
			if (next_stored > available || next_loaded > max_u32)
			{
				break;
			}
			stored = next_stored;
			loaded = next_loaded;
			++levels;
		}
		// Most writers count the base level too: data of exactly that many levels is complete.
		const bool counts_the_base = levels == header.mipmap_count && stored == available;
		if (levels - 1 < header.mipmap_count && !counts_the_base)
		{
			warn(format_message(L"File '%1%' declares %2% mipmap levels after the base level, but its "
								L"data holds only %3%.",
				source_name(), header.mipmap_count, levels - 1));
		}
		// A 256 x 256 DXT1 file that declares 9 and holds exactly 9 levels ends with 8 after the
		// base and no warning.
		header.mipmap_count = std::min(header.mipmap_count, levels - 1);
	}

	// Reads everything behind the header in one piece, including bytes after the last level. The
	// size is that of one component, the unit in which bytes are swapped.
	void DdsImage::set_default_ptr(std::uint32_t size)
	{
		if (size != 1 && size != 2 && size != 4)
		{
			throw_switch(size);
		}
		const std::uint32_t bytes = data_bytes();
		data = std::make_shared<ByteArray>(bytes);
		// Rounds down to whole elements: of 7 bytes in 2-byte elements, 6 are read.
		const std::uint32_t elements = bytes / size;
		read_bytes(data->data(), elements * size);
		// DDS data is little-endian, so a big-endian host reverses the bytes of each element.
		if constexpr (std::endian::native == std::endian::big)
		{
			std::uint8_t *p = data->data();
			for (std::uint32_t i = 0; i < elements; ++i, p += size)
			{
				std::reverse(p, p + size);
			}
		}
	}

	void DdsImage::uncompress()
	{
		const std::uint32_t faces = std::max(face_count, 1u);
		std::uint64_t loaded = 0;
		for (std::uint32_t level = 0; level <= header.mipmap_count; ++level)
		{
			loaded += loaded_level_size(level);
		}
		// The product fits 32 bits, because fit_levels_to_data stopped adding levels before that
		// limit.
		data = std::make_shared<ByteArray>(static_cast<std::size_t>(loaded * faces));

		std::uint8_t *out = data->data();
		const std::uint32_t block_bytes = get_block_size();
		const std::uint32_t texel_bytes = bytes_per_texel;
		// The blocks are read a row at a time: no second copy of the file's data is held.
		std::vector<std::uint8_t> block_row;
		std::array<std::uint8_t, 64> texels{};
		// The source is read strictly forwards, so the loops must nest as the file is ordered:
		// faces, levels, slices, then rows of blocks.
		for (std::uint32_t face = 0; face < faces; ++face)
		{
			for (std::uint32_t level = 0; level <= header.mipmap_count; ++level)
			{
				const std::uint32_t width = halve(header.width, level);
				const std::uint32_t height = halve(header.height, level);
				const std::uint32_t depth = halve(header.depth, level);
				block_row.resize(static_cast<std::size_t>(blocks(width)) * block_bytes);
				for (std::uint32_t slice = 0; slice < depth; ++slice)
				{
					std::uint8_t *plane = out + static_cast<std::size_t>(slice) * width * height *
						texel_bytes;
					for (std::uint32_t by = 0; by < blocks(height); ++by)
					{
						read_bytes(block_row.data(), static_cast<std::uint32_t>(block_row.size()));
						// The last row of blocks may be partly used: a height of 6 leaves 2 rows
						// for the second one.
						const std::uint32_t rows = std::min(4u, height - by * 4);
						for (std::uint32_t bx = 0; bx < blocks(width); ++bx)
						{
							decode_block(block_row.data() + static_cast<std::size_t>(bx) * block_bytes,
								texels.data());
							const std::uint32_t columns = std::min(4u, width - bx * 4);
							// Byte offset of the block's first texel in the slice. For by = 1, bx
							// = 2, a width of 16 and 4 bytes per texel it is (64 + 8) * 4 = 288.
							std::uint8_t *corner = plane +
								(static_cast<std::size_t>(by) * 4 * width + bx * 4) * texel_bytes;
							place_block(texels.data(), texel_bytes, corner, width, columns, rows);
						}
					}
				}
				// Advances by exactly loaded_level_size, which keeps the data in step with the
				// offsets of lay_out_levels.
				out += static_cast<std::size_t>(width) * height * depth * texel_bytes;
			}
		}
	}

	void DdsImage::decode_block(const std::uint8_t *block, std::uint8_t *texels) const
	{
		switch (block_kind)
		{
		case BlockKind::ati1:
			decode_channel_block(block, texels, 1);
			return;
		case BlockKind::ati2:
			// The first half gives byte 0 of each texel, the second byte 1.
			decode_channel_block(block, texels, 2);
			decode_channel_block(block + 8, texels + 1, 2);
			return;
		case BlockKind::dxt1_rgb:
			decode_colour_block(block, texels, ColourMode::dxt1_rgb);
			return;
		case BlockKind::dxt1_rgba:
			decode_colour_block(block, texels, ColourMode::dxt1_rgba);
			return;
		case BlockKind::dxt3:
			// Alpha fills the first 8 bytes and colour the second. Colour goes first because it
			// writes an opaque alpha into each texel, which the next call replaces.
			decode_colour_block(block + 8, texels, ColourMode::four_colours);
			decode_explicit_alpha(block, texels);
			return;
		case BlockKind::dxt5:
			decode_colour_block(block + 8, texels, ColourMode::four_colours);
			decode_interpolated_alpha(block, texels);
			return;
		}
	}

	// Offsets count from the start of a face and are the same for each face. A decoded 8 x 8 RGBA
	// chain with two mipmaps has sizes 256, 64 and 16, offsets 0, 256 and 320, and a face size of
	// 336.
	void DdsImage::lay_out_levels()
	{
		const std::uint32_t levels = header.mipmap_count + 1;
		level_offsets.assign(levels, 0);
		level_sizes.assign(levels, 0);
		std::uint32_t offset = 0;
		for (std::uint32_t level = 0; level < levels; ++level)
		{
			level_offsets[level] = offset;
			level_sizes[level] = static_cast<std::uint32_t>(loaded_level_size(level));
			offset += level_sizes[level];
		}
		face_size = offset;
	}

	// Maps a face enumerant to its header bit, negative x (0x8516) to 0x800 for instance, and
	// throws for a value outside the six faces.
	std::uint32_t DdsImage::face_bit(std::uint32_t face) const
	{
		if (face < GL_TEXTURE_CUBE_MAP_POSITIVE_X || face > GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)
		{
			throw_switch(face);
		}
		return first_face_bit << (face - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
	}

	std::uint32_t DdsImage::get_faces(std::uint32_t face) const
	{
		// Called for its range check alone, which protects the array index below.
		face_bit(face);
		return face_indices[face - GL_TEXTURE_CUBE_MAP_POSITIVE_X];
	}

	// False for each face of a plain image, as no face bit is set. A value that is not a face
	// throws, even when the level is out of range.
	bool DdsImage::has_face(std::uint32_t level, std::uint32_t face) const
	{
		const std::uint32_t bit = face_bit(face);
		if (level > header.mipmap_count)
		{
			return false;
		}
		return (header.caps2 & bit) != 0;
	}

	// Returns null for a level or a cube face that is not stored. A plain image has no faces to
	// miss, so any valid face gives its ordinary data, since its face indices are 0.
	const void *DdsImage::get_data(std::uint32_t level, std::uint32_t face) const
	{
		const std::uint32_t bit = face_bit(face);
		if (level > header.mipmap_count || (face_count != 0 && (header.caps2 & bit) == 0))
		{
			return nullptr;
		}
		const std::size_t offset = static_cast<std::size_t>(get_faces(face)) * face_size +
			level_offsets[level];
		return data->data() + offset;
	}

	// On a cube map this is the level of the first stored face.
	const void *DdsImage::get_data(std::uint32_t level) const
	{
		if (level > header.mipmap_count)
		{
			return nullptr;
		}
		return data->data() + level_offsets[level];
	}

	// Zero beyond the last level, where get_data returns null.
	std::uint32_t DdsImage::get_size(std::uint32_t level) const
	{
		return level > header.mipmap_count ? 0 : level_sizes[level];
	}
}
