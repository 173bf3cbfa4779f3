/*
 * Unpacks S3TC texture data into a plain RGBA picture, one block of 4 × 4 texels at a time.
 * decode_blocks checks the format and the data size before it reads anything, then walks the
 * blocks in storage order. Each block is decoded into one reused array of 16 texels, from which
 * the part inside the level is copied to the picture.
 */
#include "block_decoder.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace loamwick::tool
{
	namespace
	{
		using Texels = std::array<std::array<std::uint8_t, 4>, 16>;

		// Rounds up, since a partly covered block is stored whole: 4 texels take one block, 5 take
		// two.
		std::uint32_t blocks(std::uint32_t texels)
		{
			return (texels + 3) / 4;
		}

		// DXT1 blocks are the 8 colour bytes alone; the others have 8 bytes of alpha in front of
		// them.
		std::uint32_t block_bytes(TextureFormatType format)
		{
			return format == TextureFormatType::rgb_dxt1 || format == TextureFormatType::rgba_dxt1 ? 8 : 16;
		}

		// Repeating the top bits makes the largest value reach 255: 31 gives 248 | 7 = 255, and 16
		// gives 128 | 4 = 132.
		std::array<std::uint8_t, 4> widen(std::uint16_t colour)
		{
			const std::uint32_t r = (colour >> 11) & 31;
			const std::uint32_t g = (colour >> 5) & 63;
			const std::uint32_t b = colour & 31;
			return {static_cast<std::uint8_t>((r << 3) | (r >> 2)), static_cast<std::uint8_t>((g << 2) | (g >> 4)),
				static_cast<std::uint8_t>((b << 3) | (b >> 2)), 255};
		}

		std::array<std::uint8_t, 4> mix(const std::array<std::uint8_t, 4> &a, unsigned wa,
			const std::array<std::uint8_t, 4> &b, unsigned wb)
		{
			std::array<std::uint8_t, 4> result{};
			for (int c = 0; c < 3; ++c)
			{
				// Weights 2 and 1 on 100 and 51 give 251 / 3 = 83, the fraction dropped.
				result[c] = static_cast<std::uint8_t>((wa * a[c] + wb * b[c]) / (wa + wb));
			}
			result[3] = 255;
			return result;
		}

		/// The colour half of a block. Only DXT1 knows the three-colour mode with its
		/// transparent black; DXT3 and DXT5 always mix four colours.
		void decode_colours(const std::uint8_t *block, TextureFormatType format, Texels &texels)
		{
			const auto c0 = static_cast<std::uint16_t>(block[0] | (block[1] << 8));
			const auto c1 = static_cast<std::uint16_t>(block[2] | (block[3] << 8));
			std::array<std::array<std::uint8_t, 4>, 4> palette{widen(c0), widen(c1)};
			const bool dxt1 = block_bytes(format) == 8;
			// The order of the raw 16-bit end points selects the mode, so they are compared before
			// widening; equal ones mean three colours in DXT1.
			if (c0 > c1 || !dxt1)
			{
				palette[2] = mix(palette[0], 2, palette[1], 1);
				palette[3] = mix(palette[0], 1, palette[1], 2);
			}
			else
			{
				palette[2] = mix(palette[0], 1, palette[1], 1);
				palette[3] = {0, 0, 0, static_cast<std::uint8_t>(format == TextureFormatType::rgba_dxt1 ? 0 : 255)};
			}
			// The last byte is cast first, because a byte promotes to a signed int and shifting it
			// by 24 could reach the sign bit.
			const std::uint32_t indices = block[4] | (block[5] << 8) | (block[6] << 16) |
				(static_cast<std::uint32_t>(block[7]) << 24);
			for (int i = 0; i < 16; ++i)
			{
				// Two bits per texel from the lowest up: texel 5, row 1 and column 1, uses bits 10
				// and 11.
				texels[i] = palette[(indices >> (2 * i)) & 3];
			}
		}

		void decode_explicit_alpha(const std::uint8_t *block, Texels &texels)
		{
			for (int i = 0; i < 16; ++i)
			{
				// The low half of each byte belongs to the earlier texel. Times 17 spreads 0–15
				// over 0–255, so 8 becomes 136.
				const std::uint8_t nibble = (block[i / 2] >> (4 * (i % 2))) & 15;
				texels[i][3] = static_cast<std::uint8_t>(nibble * 17);
			}
		}

		void decode_interpolated_alpha(const std::uint8_t *block, Texels &texels)
		{
			const unsigned a0 = block[0];
			const unsigned a1 = block[1];
			std::array<std::uint8_t, 8> palette{static_cast<std::uint8_t>(a0), static_cast<std::uint8_t>(a1)};
			// Here too the order selects the mode. With 200 and 60, entry 2 is (6 × 200 + 60) / 7
			// = 180; with 60 and 200, it is (4 × 60 + 200) / 5 = 88, and the last two entries are
			// fixed at 0 and 255.
			if (a0 > a1)
			{
				for (unsigned j = 2; j < 8; ++j)
				{
					palette[j] = static_cast<std::uint8_t>(((8 - j) * a0 + (j - 1) * a1) / 7);
				}
			}
			else
			{
				for (unsigned j = 2; j < 6; ++j)
				{
					palette[j] = static_cast<std::uint8_t>(((6 - j) * a0 + (j - 1) * a1) / 5);
				}
				palette[6] = 0;
				palette[7] = 255;
			}
			// Three-bit indices cross byte borders (texel 5 uses bits 15 to 17), so the six bytes
			// are joined first.
			std::uint64_t indices = 0;
			for (int i = 0; i < 6; ++i)
			{
				indices |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
			}
			for (int i = 0; i < 16; ++i)
			{
				texels[i][3] = palette[(indices >> (3 * i)) & 7];
			}
		}

		void decode_block(const std::uint8_t *block, TextureFormatType format, Texels &texels)
		{
			switch (format)
			{
			case TextureFormatType::rgba_dxt3:
				// Colours come first: they write all four channels, and would overwrite the alpha
				// if decoded after it.
				decode_colours(block + 8, format, texels);
				decode_explicit_alpha(block, texels);
				return;
			case TextureFormatType::rgba_dxt5:
				decode_colours(block + 8, format, texels);
				decode_interpolated_alpha(block, texels);
				return;
			default:
				decode_colours(block, format, texels);
			}
		}
	}

	bool can_decode_blocks(TextureFormatType format)
	{
		return format == TextureFormatType::rgb_dxt1 || format == TextureFormatType::rgba_dxt1 ||
			format == TextureFormatType::rgba_dxt3 || format == TextureFormatType::rgba_dxt5;
	}

	formats::RgbaImage decode_blocks(TextureFormatType format, const std::uint8_t *data,
		std::uint32_t size, std::uint32_t width, std::uint32_t height, std::uint32_t slices)
	{
		if (!can_decode_blocks(format))
		{
			throw std::runtime_error("no decoder for blocks of format " +
				std::to_string(static_cast<std::uint32_t>(format)));
		}
		const std::uint64_t slice_bytes =
			static_cast<std::uint64_t>(blocks(width)) * blocks(height) * block_bytes(format);
		// Data beyond the last block is accepted and left unread.
		if (slice_bytes * slices > size)
		{
			throw std::runtime_error("the level holds " + std::to_string(size) + " bytes, fewer than its " +
				std::to_string(slice_bytes * slices) + " bytes of blocks");
		}
		formats::RgbaImage picture(width, height * slices);
		const std::uint8_t *block = data;
		Texels texels{};
		for (std::uint32_t slice = 0; slice < slices; ++slice)
		{
			for (std::uint32_t by = 0; by < blocks(height); ++by)
			{
				// The block pointer is never reset, so each slice starts right after the one
				// before.
				for (std::uint32_t bx = 0; bx < blocks(width); ++bx, block += block_bytes(format))
				{
					decode_block(block, format, texels);
					// A level 6 texels wide keeps 4 columns of its first block and 2 of its
					// second.
					const std::uint32_t rows = std::min(4u, height - by * 4);
					const std::uint32_t columns = std::min(4u, width - bx * 4);
					for (std::uint32_t r = 0; r < rows; ++r)
					{
						for (std::uint32_t c = 0; c < columns; ++c)
						{
							std::copy_n(texels[r * 4 + c].begin(), 4,
								picture.at(bx * 4 + c, slice * height + by * 4 + r));
						}
					}
				}
			}
		}
		return picture;
	}
}
