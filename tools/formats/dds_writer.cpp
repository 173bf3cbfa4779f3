/*
 * Turns RGBA images into the bytes of a DDS texture: header, mipmap levels and cube map faces.
 * `make_dds` and `make_dds_cube_map` first check the level sizes, then derive the header from the
 * format and the base level, then append the encoded levels. A format's encoding picks the route
 * for a level: packed texels shaped by bit masks, or 4 × 4 blocks built by the two block encoders.
 * Unusable input ends in an invalid_parameter exception. `DdsFile::bytes` serialises the result,
 * reading the header as it stands at that moment, so fields changed in between reach the output.
 */
#include "formats/dds_writer.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

namespace loamwick::formats
{
	RgbaImage::RgbaImage(std::uint32_t width, std::uint32_t height)
		: width(width), height(height), pixels(static_cast<std::size_t>(width) * height * 4, 0)
	{
	}

	namespace
	{
		// Averages 2 × 2 source texels per channel. An odd size drops its last row or column: a
		// width of 5 gives 2, made from columns 0 to 3.
		RgbaImage half_size(const RgbaImage &source)
		{
			RgbaImage result(std::max(1u, source.width / 2), std::max(1u, source.height / 2));
			for (std::uint32_t y = 0; y < result.height; ++y)
			{
				// The clamp matters when a side is already 1: both rows become row 0, and the
				// average runs along the other axis only.
				const std::uint32_t y0 = std::min(2 * y, source.height - 1);
				const std::uint32_t y1 = std::min(2 * y + 1, source.height - 1);
				for (std::uint32_t x = 0; x < result.width; ++x)
				{
					const std::uint32_t x0 = std::min(2 * x, source.width - 1);
					const std::uint32_t x1 = std::min(2 * x + 1, source.width - 1);
					for (int c = 0; c < 4; ++c)
					{
						const unsigned sum = source.at(x0, y0)[c] + source.at(x1, y0)[c] +
							source.at(x0, y1)[c] + source.at(x1, y1)[c];
						// Adding 2 rounds to nearest instead of down: 1, 2, 2, 2 sum to 7 and give
						// 9 / 4 = 2.
						result.at(x, y)[c] = static_cast<std::uint8_t>((sum + 2) / 4);
					}
				}
			}
			return result;
		}

		// Writes the lowest byte first, the byte order of DDS, whatever the byte order of the
		// host.
		void put_u32(std::string &out, std::uint32_t value)
		{
			for (int i = 0; i < 4; ++i)
			{
				out += static_cast<char>((value >> (8 * i)) & 0xFF);
			}
		}

		// `where` is a default argument, so it is evaluated at the call and not in this function.
		[[noreturn]] void refuse(const std::wstring &message,
			SourceLocation where = SourceLocation::current())
		{
			throw invalid_parameter(message, where);
		}

		// A byte scaled to the bit width of a mask and moved into its place.
		std::uint64_t pack_channel(std::uint8_t value, std::uint32_t mask)
		{
			if (mask == 0)
			{
				return 0;
			}
			// The width is the number of set bits and the place is the lowest set bit, so the bits
			// of a mask must be contiguous.
			const int bits = std::popcount(mask);
			const int shift = std::countr_zero(mask);
			const std::uint64_t top = (std::uint64_t{1} << bits) - 1;
			// Adding 127 rounds to nearest. For 128 and mask 0xF800: (128 * 31 + 127) / 255 = 16,
			// shifted by 11 to 0x8000. The 64-bit arithmetic leaves room for a mask of up to 32
			// bits.
			return ((value * top + 127) / 255) << shift;
		}

		std::uint32_t row_bytes_of(std::uint32_t width, std::uint32_t bit_count, const DdsLayout &layout)
		{
			const std::uint32_t bytes = width * bit_count / 8;
			// Rounds up to a multiple of 4: three 16-bit texels take 6 bytes and are padded to 8.
			return layout.padded_rows ? (bytes + 3) / 4 * 4 : bytes;
		}

		std::string encode_packed(const DdsPixelFormat &format, const RgbaImage &image,
			const DdsLayout &layout)
		{
			// Texels are emitted as whole bytes from one value, which limits the count to 8, 16,
			// 24 or 32 bits.
			if (format.bit_count == 0 || format.bit_count % 8 != 0 || format.bit_count > 32)
			{
				refuse(format_message(L"Bit count %1% can`t be packed.", format.bit_count));
			}
			const std::uint32_t element = format.bit_count / 8;
			const std::uint32_t row_bytes = row_bytes_of(image.width, format.bit_count, layout);
			const bool luminance = (format.flags & dds::luminance) != 0;
			std::string out;
			out.reserve(static_cast<std::size_t>(row_bytes) * image.height);
			for (std::uint32_t y = 0; y < image.height; ++y)
			{
				for (std::uint32_t x = 0; x < image.width; ++x)
				{
					const std::uint8_t *p = image.at(x, y);
					std::uint64_t value = pack_channel(p[0], format.red_mask) |
						pack_channel(p[3], format.alpha_mask);
					// Green and blue are left out for luminance whatever their masks say, so that
					// only red supplies the grey value.
					if (!luminance)
					{
						value |= pack_channel(p[1], format.green_mask) |
							pack_channel(p[2], format.blue_mask);
					}
					for (std::uint32_t i = 0; i < element; ++i)
					{
						out += static_cast<char>((value >> (8 * i)) & 0xFF);
					}
				}
				// Fills up to the row size computed above; without padded rows this appends
				// nothing.
				out.append(row_bytes - image.width * element, '\0');
			}
			return out;
		}

		struct Rgb
		{
			int r, g, b;
		};

		// Rounds each channel to 5, 6 and 5 bits, red on top. White becomes 0xFFFF.
		std::uint16_t to_565(const std::uint8_t *p)
		{
			const int r = (p[0] * 31 + 127) / 255;
			const int g = (p[1] * 63 + 127) / 255;
			const int b = (p[2] * 31 + 127) / 255;
			return static_cast<std::uint16_t>((r << 11) | (g << 5) | b);
		}

		Rgb from_565(std::uint16_t c)
		{
			const int r = (c >> 11) & 31;
			const int g = (c >> 5) & 63;
			const int b = c & 31;
			// Repeating the high bits in the low ones makes the range reach both ends: 31 becomes
			// 248 | 7 = 255, and 0 stays 0.
			return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
		}

		// Squared distance in RGB, without a root because callers only compare results. Alpha is
		// ignored.
		int distance(const Rgb &a, const std::uint8_t *p)
		{
			const int dr = a.r - p[0];
			const int dg = a.g - p[1];
			const int db = a.b - p[2];
			return dr * dr + dg * dg + db * db;
		}

		// Copies 16 RGBA texels row by row, `i % 4` being the column and `i / 4` the row. In a 5 ×
		// 5 image, block (1, 1) consists of texel (4, 4) sixteen times.
		std::array<std::uint8_t, 64> gather_block(const RgbaImage &image, std::uint32_t bx,
			std::uint32_t by)
		{
			std::array<std::uint8_t, 64> block{};
			for (std::uint32_t i = 0; i < 16; ++i)
			{
				// Texels beyond a small level repeat its edge, so they do not pull the endpoints.
				const std::uint32_t x = std::min(bx * 4 + i % 4, image.width - 1);
				const std::uint32_t y = std::min(by * 4 + i / 4, image.height - 1);
				std::copy_n(image.at(x, y), 4, &block[i * 4]);
			}
			return block;
		}

		std::array<std::uint8_t, 16> channel_of(const std::array<std::uint8_t, 64> &block,
			int channel)
		{
			std::array<std::uint8_t, 16> values{};
			for (int i = 0; i < 16; ++i)
			{
				values[i] = block[i * 4 + channel];
			}
			return values;
		}

		void append(std::string &out, const std::array<std::uint8_t, 8> &bytes)
		{
			out.append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
		}

		// Four bits per texel, texel 0 in the lowest ones. An alpha of 128 becomes (128 * 15 +
		// 127) / 255 = 8.
		std::array<std::uint8_t, 8> encode_explicit_alpha(const std::array<std::uint8_t, 16> &alpha)
		{
			std::uint64_t bits = 0;
			for (int i = 0; i < 16; ++i)
			{
				bits |= static_cast<std::uint64_t>((alpha[i] * 15 + 127) / 255) << (4 * i);
			}
			std::array<std::uint8_t, 8> out{};
			for (int i = 0; i < 8; ++i)
			{
				out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
			}
			return out;
		}

		std::string encode_blocks(const DdsPixelFormat &format, const RgbaImage &image)
		{
			// Partly covered blocks count as whole ones: a width of 5 needs 2 blocks, and a 1 × 1
			// level still needs one.
			const std::uint32_t blocks_x = (image.width + 3) / 4;
			const std::uint32_t blocks_y = (image.height + 3) / 4;
			std::string out;
			out.reserve(static_cast<std::size_t>(blocks_x) * blocks_y * format.block_size());
			for (std::uint32_t by = 0; by < blocks_y; ++by)
			{
				for (std::uint32_t bx = 0; bx < blocks_x; ++bx)
				{
					const auto block = gather_block(image, bx, by);
					switch (format.encoding)
					{
					case DdsEncoding::dxt1:
						append(out, encode_colour_block(block, true));
						break;
					case DdsEncoding::dxt3:
						// The alpha block precedes the colour block. Since it carries the alpha,
						// the colour block is encoded without one-bit transparency, and texels of
						// low alpha keep their colour.
						append(out, encode_explicit_alpha(channel_of(block, 3)));
						append(out, encode_colour_block(block, false));
						break;
					case DdsEncoding::dxt5:
						append(out, encode_channel_block(channel_of(block, 3)));
						append(out, encode_colour_block(block, false));
						break;
					case DdsEncoding::ati1:
						append(out, encode_channel_block(channel_of(block, 0)));
						break;
					case DdsEncoding::ati2:
						append(out, encode_channel_block(channel_of(block, 0)));
						append(out, encode_channel_block(channel_of(block, 1)));
						break;
					// `encode_dds_level` sends packed formats to `encode_packed`, so this case
					// only completes the switch.
					case DdsEncoding::masks:
						break;
					}
				}
			}
			return out;
		}

		// Each level must be half the one before, rounded down but at least 1, with a pixel buffer
		// to match: 8 × 2 is followed by 4 × 1, 2 × 1 and 1 × 1. A chain may stop early. An empty
		// list is refused here because `make_header` reads levels[0].
		void check_chain(const std::vector<RgbaImage> &levels)
		{
			if (levels.empty())
			{
				refuse(L"A DDS image needs at least one level.");
			}
			std::uint32_t width = levels[0].width;
			std::uint32_t height = levels[0].height;
			for (const auto &level : levels)
			{
				if (level.width != width || level.height != height ||
					level.pixels.size() != static_cast<std::size_t>(width) * height * 4)
				{
					refuse(format_message(L"Level of %1% x %2% texels where %3% x %4% belong.",
							   level.width, level.height, width, height));
				}
				width = std::max(1u, width / 2);
				height = std::max(1u, height / 2);
			}
		}

		DdsHeader make_header(const DdsPixelFormat &format, const std::vector<RgbaImage> &levels,
			const DdsLayout &layout)
		{
			DdsHeader header;
			header.width = levels[0].width;
			header.height = levels[0].height;
			header.pixel_format_flags = format.flags;
			header.fourcc = format.fourcc;
			header.bit_count = format.bit_count;
			header.red_mask = format.red_mask;
			header.green_mask = format.green_mask;
			header.blue_mask = format.blue_mask;
			header.alpha_mask = format.alpha_mask;
			if (format.is_block_compressed())
			{
				header.flags |= dds::linear_size;
				// The size field means different things: for blocks it is the bytes of the whole
				// base level, for packed texels those of one row. A 5 × 5 DXT1 base gives 2 * 2 *
				// 8 = 32.
				header.pitch_or_linear_size = (header.width + 3) / 4 * ((header.height + 3) / 4) *
					format.block_size();
			}
			else
			{
				header.flags |= dds::pitch;
				header.pitch_or_linear_size = row_bytes_of(header.width, format.bit_count, layout);
			}
			// With four levels this is 3 by default and 4 when the base is included. A single
			// level gives 0 or 1, and the mipmap flags stay unset either way.
			const auto counted = static_cast<std::uint32_t>(
				layout.count_includes_base ? levels.size() : levels.size() - 1);
			if (levels.size() > 1)
			{
				header.flags |= dds::mipmap_count;
				header.caps |= dds::mipmap | dds::complex;
			}
			header.mipmap_count = counted;
			return header;
		}

		// Levels follow each other without gaps or offsets, so a reader has to work out their
		// positions from the format and the sizes.
		std::string encode_levels(const DdsPixelFormat &format, const std::vector<RgbaImage> &levels,
			const DdsLayout &layout)
		{
			std::string data;
			for (const auto &level : levels)
			{
				data += encode_dds_level(format, level, layout);
			}
			return data;
		}
	}

	std::vector<RgbaImage> mip_chain(const RgbaImage &base, std::uint32_t levels)
	{
		std::vector<RgbaImage> chain{base};
		// Goes on until both sides are 1, so 4 × 1 still yields 2 × 1 and 1 × 1. The base is in
		// the chain from the start, so a limit of 1 returns it alone.
		while ((levels == 0 || chain.size() < levels) &&
			(chain.back().width > 1 || chain.back().height > 1))
		{
			chain.push_back(half_size(chain.back()));
		}
		return chain;
	}

	DdsPixelFormat DdsPixelFormat::packed(std::uint32_t flags, std::uint32_t bit_count,
		std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha)
	{
		DdsPixelFormat format;
		format.flags = flags;
		format.bit_count = bit_count;
		format.red_mask = red;
		format.green_mask = green;
		format.blue_mask = blue;
		format.alpha_mask = alpha;
		return format;
	}

	DdsPixelFormat DdsPixelFormat::a8r8g8b8()
	{
		return packed(dds::rgb | dds::alpha_pixels, 32, 0x00FF0000, 0x0000FF00, 0x000000FF,
			0xFF000000);
	}

	DdsPixelFormat DdsPixelFormat::x8r8g8b8()
	{
		// No alpha mask, so the top byte of each texel is written as 0.
		return packed(dds::rgb, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
	}

	DdsPixelFormat DdsPixelFormat::a8b8g8r8()
	{
		// Red has the lowest mask, which puts the bytes in the order R, G, B, A; `a8r8g8b8` gives
		// B, G, R, A.
		return packed(dds::rgb | dds::alpha_pixels, 32, 0x000000FF, 0x0000FF00, 0x00FF0000,
			0xFF000000);
	}

	DdsPixelFormat DdsPixelFormat::r5g6b5()
	{
		return packed(dds::rgb, 16, 0xF800, 0x07E0, 0x001F, 0);
	}

	DdsPixelFormat DdsPixelFormat::x1r5g5b5()
	{
		return packed(dds::rgb, 16, 0x7C00, 0x03E0, 0x001F, 0);
	}

	DdsPixelFormat DdsPixelFormat::a1r5g5b5()
	{
		return packed(dds::rgb | dds::alpha_pixels, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
	}

	DdsPixelFormat DdsPixelFormat::a4r4g4b4()
	{
		return packed(dds::rgb | dds::alpha_pixels, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
	}

	DdsPixelFormat DdsPixelFormat::a2b10g10r10()
	{
		// Ten bits per colour and two for alpha: a byte of 128 becomes 514 as a colour and 2 as
		// alpha.
		return packed(dds::rgb | dds::alpha_pixels, 32, 0x000003FF, 0x000FFC00, 0x3FF00000,
			0xC0000000);
	}

	DdsPixelFormat DdsPixelFormat::l8()
	{
		return packed(dds::luminance, 8, 0xFF, 0, 0, 0);
	}

	DdsPixelFormat DdsPixelFormat::a8l8()
	{
		return packed(dds::luminance | dds::alpha_pixels, 16, 0x00FF, 0, 0, 0xFF00);
	}

	DdsPixelFormat DdsPixelFormat::l16()
	{
		// The source has only 8 bits, so the scaling multiplies by 257: 128 becomes 0x8080.
		return packed(dds::luminance, 16, 0xFFFF, 0, 0, 0);
	}

	namespace
	{
		// Bit count and masks stay 0; the FourCC alone tells a reader the layout.
		DdsPixelFormat block_format(DdsEncoding encoding, std::uint32_t fourcc)
		{
			DdsPixelFormat format;
			format.encoding = encoding;
			format.flags = dds::fourcc;
			format.fourcc = fourcc;
			return format;
		}
	}

	DdsPixelFormat DdsPixelFormat::dxt1()
	{
		return block_format(DdsEncoding::dxt1, dds::make_fourcc('D', 'X', 'T', '1'));
	}

	DdsPixelFormat DdsPixelFormat::dxt3(char last)
	{
		return block_format(DdsEncoding::dxt3, dds::make_fourcc('D', 'X', 'T', last));
	}

	DdsPixelFormat DdsPixelFormat::dxt5(char last)
	{
		return block_format(DdsEncoding::dxt5, dds::make_fourcc('D', 'X', 'T', last));
	}

	DdsPixelFormat DdsPixelFormat::ati1()
	{
		return block_format(DdsEncoding::ati1, dds::make_fourcc('A', 'T', 'I', '1'));
	}

	DdsPixelFormat DdsPixelFormat::ati2()
	{
		return block_format(DdsEncoding::ati2, dds::make_fourcc('A', 'T', 'I', '2'));
	}

	// DXT1 and ATI1 store one 8-byte part per block, the others two. Both the header size and the
	// reserved output size rely on this.
	std::uint32_t DdsPixelFormat::block_size() const
	{
		switch (encoding)
		{
		case DdsEncoding::dxt1:
		case DdsEncoding::ati1:
			return 8;
		case DdsEncoding::dxt3:
		case DdsEncoding::dxt5:
		case DdsEncoding::ati2:
			return 16;
		case DdsEncoding::masks:
			break;
		}
		return 0;
	}

	std::string DdsFile::bytes() const
	{
		std::string out = "DDS ";
		// The magic takes 4 bytes and the header 31 words, 124 bytes.
		out.reserve(128 + data.size());
		const DdsHeader &h = header;
		// The words must keep this order, which is the file's own: height comes before width.
		for (const std::uint32_t word : {h.size, h.flags, h.height, h.width, h.pitch_or_linear_size,
				 h.depth, h.mipmap_count})
		{
			put_u32(out, word);
		}
		for (const std::uint32_t word : h.reserved)
		{
			put_u32(out, word);
		}
		for (const std::uint32_t word : {h.pixel_format_size, h.pixel_format_flags, h.fourcc,
				 h.bit_count, h.red_mask, h.green_mask, h.blue_mask, h.alpha_mask, h.caps, h.caps2,
				 h.caps3, h.caps4, h.reserved2})
		{
			put_u32(out, word);
		}
		return out + data;
	}

	std::string encode_dds_level(const DdsPixelFormat &format, const RgbaImage &image)
	{
		return encode_dds_level(format, image, DdsLayout{});
	}

	std::string encode_dds_level(const DdsPixelFormat &format, const RgbaImage &image,
		const DdsLayout &layout)
	{
		// `check_chain` accepts an empty base whose pixel buffer is empty too, so this is where
		// such an image is refused.
		if (image.width == 0 || image.height == 0)
		{
			refuse(L"A DDS level needs at least one texel.");
		}
		return format.is_block_compressed() ? encode_blocks(format, image)
											: encode_packed(format, image, layout);
	}

	DdsFile make_dds(const DdsPixelFormat &format, const std::vector<RgbaImage> &levels)
	{
		return make_dds(format, levels, DdsLayout{});
	}

	DdsFile make_dds(const DdsPixelFormat &format, const std::vector<RgbaImage> &levels,
		const DdsLayout &layout)
	{
		check_chain(levels);
		DdsFile file;
		file.header = make_header(format, levels, layout);
		file.data = encode_levels(format, levels, layout);
		return file;
	}

	DdsFile make_dds_cube_map(const DdsPixelFormat &format, std::uint32_t face_mask,
		const std::vector<std::vector<RgbaImage>> &faces)
	{
		// Other bits are dropped before counting, so they neither require a face nor reach
		// `caps2`.
		face_mask &= dds::all_faces;
		if (faces.empty() || faces.size() != static_cast<std::size_t>(std::popcount(face_mask)))
		{
			refuse(format_message(L"Face mask %1% needs one level list per face, not %2%.",
					   face_mask, faces.size()));
		}
		for (const auto &face : faces)
		{
			check_chain(face);
			// One header, made from the first face, describes them all. Comparing the base size
			// and the level count is enough, as `check_chain` fixes the sizes in between.
			if (face.size() != faces[0].size() || face[0].width != faces[0][0].width ||
				face[0].height != faces[0][0].height)
			{
				refuse(L"Every face of a cube map needs the same size and levels.");
			}
		}
		DdsFile file;
		file.header = make_header(format, faces[0], DdsLayout{});
		file.header.caps |= dds::complex;
		file.header.caps2 = dds::cubemap | face_mask;
		// Faces are stored one after another, each with its full level list, in the order the
		// caller gave them.
		for (const auto &face : faces)
		{
			file.data += encode_levels(format, face, DdsLayout{});
		}
		return file;
	}

	std::array<std::uint8_t, 8> encode_channel_block(const std::array<std::uint8_t, 16> &texels)
	{
		const auto [low, high] = std::minmax_element(texels.begin(), texels.end());
		const int e0 = *high;
		const int e1 = *low;
		std::array<std::uint8_t, 8> out{static_cast<std::uint8_t>(e0), static_cast<std::uint8_t>(e1)};
		// A flat block needs no search: the zero indices choose e0 for all texels.
		if (e0 == e1)
		{
			return out;
		}
		// e0 > e1 selects the eight-value palette: e0, e1 and six steps between them.
		std::array<int, 8> palette{e0, e1};
		for (int k = 2; k < 8; ++k)
		{
			const int weight = k - 1;
			// The weight moves from e0 towards e1. For 255 and 0, entry 2 is 6 * 255 / 7 = 218 and
			// entry 7 is 255 / 7 = 36.
			palette[k] = ((7 - weight) * e0 + weight * e1) / 7;
		}
		std::uint64_t indices = 0;
		for (int i = 0; i < 16; ++i)
		{
			int best = 0;
			int best_error = std::numeric_limits<int>::max();
			for (int k = 0; k < 8; ++k)
			{
				const int error = std::abs(palette[k] - texels[i]);
				if (error < best_error)
				{
					best = k;
					best_error = error;
				}
			}
			indices |= static_cast<std::uint64_t>(best) << (3 * i);
		}
		// Sixteen indices of 3 bits make 48 bits, which fill the six bytes after the endpoints.
		for (int i = 0; i < 6; ++i)
		{
			out[2 + i] = static_cast<std::uint8_t>(indices >> (8 * i));
		}
		return out;
	}

	std::array<std::uint8_t, 8> encode_colour_block(const std::array<std::uint8_t, 64> &texels,
		bool one_bit_alpha)
	{
		// With one-bit alpha, values below 128 count as transparent and 128 and above as opaque.
		auto transparent = [&](int i) { return one_bit_alpha && texels[i * 4 + 3] < 128; };
		// The two texels farthest apart span the line the palette lies on.
		int first = -1;
		int second = -1;
		// Starting below 0 lets a distance of 0 win, so a single opaque texel, paired with itself,
		// sets both endpoints. `first` stays -1 only when the whole block is transparent.
		int widest = -1;
		bool any_transparent = false;
		for (int i = 0; i < 16; ++i)
		{
			if (transparent(i))
			{
				any_transparent = true;
				continue;
			}
			for (int j = i; j < 16; ++j)
			{
				if (transparent(j))
				{
					continue;
				}
				const Rgb a{texels[i * 4], texels[i * 4 + 1], texels[i * 4 + 2]};
				const int d = distance(a, &texels[j * 4]);
				if (d > widest)
				{
					widest = d;
					first = i;
					second = j;
				}
			}
		}
		std::uint16_t c0 = first < 0 ? 0 : to_565(&texels[first * 4]);
		std::uint16_t c1 = first < 0 ? 0 : to_565(&texels[second * 4]);
		// Four colours need c0 > c1; three colours and transparent black need c0 <= c1.
		if (any_transparent ? c0 > c1 : c0 < c1)
		{
			std::swap(c0, c1);
		}
		const Rgb p0 = from_565(c0);
		const Rgb p1 = from_565(c1);
		std::array<Rgb, 4> palette{p0, p1};
		int colours = 4;
		if (any_transparent)
		{
			// Entry 2 is the midpoint. Limiting the search to three entries keeps opaque texels
			// away from index 3, which means transparent here.
			palette[2] = {(p0.r + p1.r) / 2, (p0.g + p1.g) / 2, (p0.b + p1.b) / 2};
			colours = 3;
		}
		else
		{
			// Two steps at thirds: 255 and 0 give 170 and 85.
			palette[2] = {(2 * p0.r + p1.r) / 3, (2 * p0.g + p1.g) / 3, (2 * p0.b + p1.b) / 3};
			palette[3] = {(p0.r + 2 * p1.r) / 3, (p0.g + 2 * p1.g) / 3, (p0.b + 2 * p1.b) / 3};
		}
		std::uint32_t indices = 0;
		for (int i = 0; i < 16; ++i)
		{
			std::uint32_t best = 3;
			// Equal endpoints select the three-colour mode in DXT1, where index 3 is transparent,
			// so opaque texels take index 0 without a search. A solid white block stores 0xFFFF
			// twice and zero indices.
			if (!transparent(i) && c0 != c1)
			{
				int best_error = std::numeric_limits<int>::max();
				for (int k = 0; k < colours; ++k)
				{
					const int error = distance(palette[k], &texels[i * 4]);
					if (error < best_error)
					{
						best = static_cast<std::uint32_t>(k);
						best_error = error;
					}
				}
			}
			else if (!transparent(i))
			{
				best = 0;
			}
			indices |= best << (2 * i);
		}
		// Both endpoints come first, then 2 bits per texel with texel 0 lowest, each value low
		// byte first.
		return {static_cast<std::uint8_t>(c0), static_cast<std::uint8_t>(c0 >> 8),
			static_cast<std::uint8_t>(c1), static_cast<std::uint8_t>(c1 >> 8),
			static_cast<std::uint8_t>(indices), static_cast<std::uint8_t>(indices >> 8),
			static_cast<std::uint8_t>(indices >> 16), static_cast<std::uint8_t>(indices >> 24)};
	}
}
