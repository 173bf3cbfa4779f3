/*
 * Builds complete PNG, BMP and TGA files in memory from RgbaImage pixels and returns them as byte
 * strings. The small put helpers append integers one byte at a time through put_u8, so the result
 * does not depend on the host's byte order: PNG fields go high byte first, BMP and TGA fields low
 * byte first. Each encoder writes a fixed header and then the pixel rows in the order its format
 * expects.
 */
#include "formats/image_writers.hpp"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace loamwick::formats
{
	namespace
	{
		void put_u8(std::string &out, std::uint32_t value)
		{
			out.push_back(static_cast<char>(value & 0xFF));
		}

		void put_le16(std::string &out, std::uint32_t value)
		{
			put_u8(out, value);
			put_u8(out, value >> 8);
		}

		// No masking is needed before the calls, since put_u8 keeps only the low byte: 0x12345678
		// is written as 78 56 34 12.
		void put_le32(std::string &out, std::uint32_t value)
		{
			put_le16(out, value);
			put_le16(out, value >> 16);
		}

		void put_be32(std::string &out, std::uint32_t value)
		{
			put_u8(out, value >> 24);
			put_u8(out, value >> 16);
			put_u8(out, value >> 8);
			put_u8(out, value);
		}

		void put_png_chunk(std::string &out, const char *type, const std::string &data)
		{
			put_be32(out, static_cast<std::uint32_t>(data.size()));
			// The checksum covers the type and the data but not the length, so those two are
			// joined first. The type must have four characters.
			std::string body(type, 4);
			body += data;
			out += body;
			put_be32(out, static_cast<std::uint32_t>(
				crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()))));
		}

		std::string zlib_compress(const std::string &raw)
		{
			// This is the worst case for incompressible input. compress2 replaces size with the
			// length really used, and the string is cut to that below.
			uLongf size = compressBound(static_cast<uLong>(raw.size()));
			std::string packed(size, '\0');
			if (compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
					reinterpret_cast<const Bytef *>(raw.data()), static_cast<uLong>(raw.size()),
					Z_BEST_SPEED) != Z_OK)
			{
				throw std::runtime_error("zlib could not compress the PNG data");
			}
			packed.resize(size);
			return packed;
		}
	}

	std::string encode_png(const RgbaImage &image, bool alpha)
	{
		const std::uint32_t channels = alpha ? 4 : 3;
		std::string header;
		put_be32(header, image.width);
		put_be32(header, image.height);
		put_u8(header, 8);
		// The colour type has to agree with channels, or a reader would split the rows wrongly.
		put_u8(header, alpha ? 6 : 2);
		put_u8(header, 0);
		put_u8(header, 0);
		put_u8(header, 0);

		std::string raw;
		// Each row carries one filter byte before its pixels: a 2 × 2 RGB image takes 2 * (1 + 6)
		// = 14 bytes.
		raw.reserve(static_cast<std::size_t>(image.height) * (1 + image.width * channels));
		for (std::uint32_t y = 0; y < image.height; ++y)
		{
			raw.push_back('\0'); // filter "none"
			for (std::uint32_t x = 0; x < image.width; ++x)
			{
				raw.append(reinterpret_cast<const char *>(image.at(x, y)), channels);
			}
		}

		std::string out("\x89PNG\r\n\x1a\n", 8);
		put_png_chunk(out, "IHDR", header);
		put_png_chunk(out, "IDAT", zlib_compress(raw));
		put_png_chunk(out, "IEND", {});
		return out;
	}

	std::string encode_bmp(const RgbaImage &image)
	{
		// Rounds the row up to a multiple of 4 bytes: 5 pixels need 15 bytes and take 16.
		const std::uint32_t row_size = (image.width * 3 + 3) / 4 * 4;
		const std::uint32_t data_size = row_size * image.height;
		std::string out;
		out += "BM";
		// Pixel data starts after the 14-byte file header and the 40-byte info header, hence 54.
		put_le32(out, 54 + data_size);
		put_le32(out, 0);
		put_le32(out, 54);
		put_le32(out, 40);
		put_le32(out, image.width);
		put_le32(out, image.height); // positive: bottom-up rows
		put_le16(out, 1);
		put_le16(out, 24);
		put_le32(out, 0);
		put_le32(out, data_size);
		put_le32(out, 2835);
		put_le32(out, 2835);
		put_le32(out, 0);
		put_le32(out, 0);
		for (std::uint32_t row = 0; row < image.height; ++row)
		{
			const std::uint32_t y = image.height - 1 - row;
			for (std::uint32_t x = 0; x < image.width; ++x)
			{
				const std::uint8_t *p = image.at(x, y);
				// BMP stores blue first, so the channels are written in reverse.
				put_u8(out, p[2]);
				put_u8(out, p[1]);
				put_u8(out, p[0]);
			}
			out.append(row_size - image.width * 3, '\0');
		}
		return out;
	}

	std::string encode_tga(const RgbaImage &image)
	{
		std::string out;
		put_u8(out, 0);	 // no image id
		put_u8(out, 0);	 // no colour map
		put_u8(out, 2);	 // uncompressed true colour
		out.append(5, '\0');
		put_le16(out, 0);
		put_le16(out, 0);
		put_le16(out, image.width);
		put_le16(out, image.height);
		put_u8(out, 32);
		put_u8(out, 0x28); // 8 alpha bits, origin at the top left
		for (std::uint32_t y = 0; y < image.height; ++y)
		{
			for (std::uint32_t x = 0; x < image.width; ++x)
			{
				const std::uint8_t *p = image.at(x, y);
				put_u8(out, p[2]);
				put_u8(out, p[1]);
				put_u8(out, p[0]);
				put_u8(out, p[3]);
			}
		}
		return out;
	}

	RgbaImage flipped(const RgbaImage &image)
	{
		RgbaImage result(image.width, image.height);
		const std::size_t row = static_cast<std::size_t>(image.width) * 4;
		for (std::uint32_t y = 0; y < image.height; ++y)
		{
			// Row y lands in row height - 1 - y; of three rows, 0 and 2 swap and 1 stays.
			std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y * row), row,
				result.pixels.begin() + static_cast<std::ptrdiff_t>((image.height - 1 - y) * row));
		}
		return result;
	}
}
