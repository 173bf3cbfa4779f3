/*
 * Builds small image files in memory, field by field, so that a test controls the bytes a decoder
 * gets. The BMP and TGA writers share the little-endian put16 and put32, while the PNG writers use
 * put32_big and frame their data with png_chunk. Pictures are passed top row first, and the BMP
 * writers turn them over on output. The texel generators depend on position and seed alone, so a
 * test can compute the same picture again.
 */
#include "image_fixtures.hpp"

#include "support/temp_dir.hpp"

#include "loamwick/fs/data_source.hpp"

#include <zlib.h>

namespace loamwick::test
{
	namespace
	{
		// Low byte first, and bits above the sixteenth are dropped: 0x0128 becomes 28 01.
		void put16(std::string &out, std::uint32_t value)
		{
			out += static_cast<char>(value & 0xFF);
			out += static_cast<char>((value >> 8) & 0xFF);
		}

		void put32(std::string &out, std::uint32_t value)
		{
			put16(out, value & 0xFFFF);
			put16(out, value >> 16);
		}

		void put32_big(std::string &out, std::uint32_t value)
		{
			for (int shift = 24; shift >= 0; shift -= 8)
			{
				out += static_cast<char>((value >> shift) & 0xFF);
			}
		}

		// BITMAPFILEHEADER and BITMAPINFOHEADER; rows are stored bottom-up, padded to 4 bytes.
		std::string bmp_header(std::uint32_t width, std::uint32_t height, std::uint32_t bits,
			std::uint32_t compression, std::uint32_t extra, std::uint32_t pixel_bytes,
			std::uint32_t colours)
		{
			std::string out = "BM";
			// `extra` is whatever lies between the headers and the texels, a palette or masks. The
			// caller must append exactly that many bytes, or the offset points to the wrong place;
			// for bmp_565 it is 14 + 40 + 12 = 66.
			const std::uint32_t offset = 14 + 40 + extra;
			put32(out, offset + pixel_bytes);
			put32(out, 0);
			put32(out, offset);
			put32(out, 40);
			put32(out, width);
			put32(out, height);
			put16(out, 1);
			put16(out, bits);
			put32(out, compression);
			put32(out, pixel_bytes);
			put32(out, 2835);
			put32(out, 2835);
			put32(out, colours);
			put32(out, 0);
			return out;
		}

		std::uint32_t padded(std::uint32_t bytes)
		{
			// Rounds up to a multiple of 4: a row of 7 texels at 3 bytes is 21, so (21 + 3) / 4 *
			// 4 = 24.
			return (bytes + 3) / 4 * 4;
		}

		void png_chunk(std::string &out, const char *type, const std::string &data)
		{
			// The length counts the data alone, while the checksum covers type and data but not
			// the length, hence the joined body.
			put32_big(out, static_cast<std::uint32_t>(data.size()));
			const std::string body = std::string(type, 4) + data;
			out += body;
			put32_big(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(body.data()),
								 static_cast<uInt>(body.size()))));
		}
	}

	// Remembers the current size as the starting point. The log may only grow afterwards: substr
	// throws if the file has become shorter than `start`.
	LogTail::LogTail(const std::string &file) : file(file), start(read_file(file).size())
	{
	}

	std::string LogTail::text() const
	{
		return read_file(file).substr(start);
	}

	std::shared_ptr<DataSource> memory_source(const std::wstring &name, const std::string &bytes)
	{
		return std::make_shared<MemorySource>(name, L"", std::string_view(bytes));
	}

	formats::RgbaImage pattern(std::uint32_t width, std::uint32_t height, std::uint32_t seed)
	{
		formats::RgbaImage image(width, height);
		for (std::uint32_t y = 0; y < height; ++y)
		{
			for (std::uint32_t x = 0; x < width; ++x)
			{
				std::uint8_t *p = image.at(x, y);
				// The casts wrap modulo 256: with seed 0, column 7 gives 259, stored as 3. Since
				// 37 is odd, red repeats only after 256 columns.
				p[0] = static_cast<std::uint8_t>(x * 37 + seed * 11);
				p[1] = static_cast<std::uint8_t>(y * 53 + seed * 7);
				p[2] = static_cast<std::uint8_t>((x ^ y) * 29 + seed);
				p[3] = static_cast<std::uint8_t>(255 - x * 13 - y * 3 - seed);
			}
		}
		return image;
	}

	formats::RgbaImage two_tone_blocks(std::uint32_t width, std::uint32_t height, std::uint32_t seed)
	{
		formats::RgbaImage image(width, height);
		for (std::uint32_t y = 0; y < height; ++y)
		{
			for (std::uint32_t x = 0; x < width; ++x)
			{
				// Integer division gives all 16 texels of a block the same number, so the low and
				// high values below change only between blocks.
				const std::uint32_t block = (y / 4) * 97 + (x / 4) * 31 + seed * 13;
				const bool high = ((x + y) & 1) != 0;
				std::uint8_t *p = image.at(x, y);
				for (int c = 0; c < 4; ++c)
				{
					const auto low_value = static_cast<std::uint8_t>((block * (c + 3)) % 80);
					// The low value is at most 79, so the high one reaches at most 79 + 100 + 75 =
					// 254 and never wraps.
					p[c] = high ? static_cast<std::uint8_t>(low_value + 100 + c * 25) : low_value;
				}
			}
		}
		return image;
	}

	std::string bmp_24(std::uint32_t width, std::uint32_t height,
		const std::vector<std::array<std::uint8_t, 3>> &rgb)
	{
		const std::uint32_t row = padded(width * 3);
		std::string out = bmp_header(width, height, 24, 0, 0, row * height, 0);
		// BMP rows go bottom-up. The test comes before the decrement, so the unsigned counter
		// visits row 0 and a height of 0 writes nothing.
		for (std::uint32_t r = height; r-- > 0;)
		{
			for (std::uint32_t c = 0; c < width; ++c)
			{
				const auto &p = rgb[r * width + c];
				out += static_cast<char>(p[2]);
				out += static_cast<char>(p[1]);
				out += static_cast<char>(p[0]);
			}
			out.append(row - width * 3, '\0');
		}
		return out;
	}

	std::string bmp_8(std::uint32_t width, std::uint32_t height,
		const std::vector<std::array<std::uint8_t, 3>> &palette, const std::vector<std::uint8_t> &indices)
	{
		const std::uint32_t row = padded(width);
		const auto colours = static_cast<std::uint32_t>(palette.size());
		// Each palette entry takes 4 bytes in the file, so the texels start 4 bytes later for
		// every colour.
		std::string out = bmp_header(width, height, 8, 0, colours * 4, row * height, colours);
		for (const auto &colour : palette)
		{
			out += static_cast<char>(colour[2]);
			out += static_cast<char>(colour[1]);
			out += static_cast<char>(colour[0]);
			out += '\0';
		}
		for (std::uint32_t r = height; r-- > 0;)
		{
			for (std::uint32_t c = 0; c < width; ++c)
			{
				out += static_cast<char>(indices[r * width + c]);
			}
			out.append(row - width, '\0');
		}
		return out;
	}

	std::string bmp_565(std::uint32_t width, std::uint32_t height, const std::vector<std::uint16_t> &texels)
	{
		const std::uint32_t row = padded(width * 2);
		// BI_BITFIELDS: the three masks follow the header.
		std::string out = bmp_header(width, height, 16, 3, 12, row * height, 0);
		// Masks for red, green and blue, in that order; these are the 12 extra bytes counted in
		// the header.
		put32(out, 0xF800);
		put32(out, 0x07E0);
		put32(out, 0x001F);
		for (std::uint32_t r = height; r-- > 0;)
		{
			for (std::uint32_t c = 0; c < width; ++c)
			{
				put16(out, texels[r * width + c]);
			}
			out.append(row - width * 2, '\0');
		}
		return out;
	}

	std::string tga_32(const formats::RgbaImage &image)
	{
		std::string out;
		out += '\0';
		out += '\0';
		// Type 2 is uncompressed true colour; with no colour map, the five bytes after it stay
		// zero.
		out += '\2';
		out.append(5, '\0');
		put16(out, 0);
		put16(out, 0);
		put16(out, image.width);
		put16(out, image.height);
		out += static_cast<char>(32);
		out += static_cast<char>(0x28); // top-left origin, 8 alpha bits
		for (std::uint32_t i = 0; i < image.width * image.height; ++i)
		{
			const std::uint8_t *p = &image.pixels[i * 4];
			out += static_cast<char>(p[2]);
			out += static_cast<char>(p[1]);
			out += static_cast<char>(p[0]);
			out += static_cast<char>(p[3]);
		}
		return out;
	}

	std::string png_rgba(const formats::RgbaImage &image)
	{
		std::string raw;
		for (std::uint32_t y = 0; y < image.height; ++y)
		{
			// Every PNG row starts with its filter type, 0 for unfiltered, so a 2 x 2 picture
			// packs 2 * (1 + 8) = 18 bytes.
			raw += '\0';
			raw.append(reinterpret_cast<const char *>(image.at(0, y)), image.width * 4);
		}
		// compressBound is the worst case, so the buffer is large enough; compress then sets
		// `size` to the length really used, and the resize cuts off the rest.
		uLongf size = compressBound(static_cast<uLong>(raw.size()));
		std::string packed(size, '\0');
		compress(reinterpret_cast<Bytef *>(packed.data()), &size,
			reinterpret_cast<const Bytef *>(raw.data()), static_cast<uLong>(raw.size()));
		packed.resize(size);

		std::string out = "\x89PNG\r\n\x1a\n";
		std::string header;
		put32_big(header, image.width);
		put32_big(header, image.height);
		// 8 bits per channel and colour type 6, RGBA; the three zeros select deflate, the standard
		// filters and no interlacing.
		header += static_cast<char>(8);
		header += static_cast<char>(6);
		header.append(3, '\0');
		png_chunk(out, "IHDR", header);
		png_chunk(out, "IDAT", packed);
		png_chunk(out, "IEND", "");
		return out;
	}

	std::string png_with_chunk_past_the_end(const char *type)
	{
		std::string out = "\x89PNG\r\n\x1a\n";
		std::string header;
		put32_big(header, 1);
		put32_big(header, 1);
		header += static_cast<char>(8);
		header += static_cast<char>(6);
		header.append(3, '\0');
		png_chunk(out, "IHDR", header);
		// The signature takes 8 bytes, IHDR 25 and this piece 12, which makes 45. The final four
		// bytes stand where the chunk's data begins, not as its checksum.
		put32_big(out, 65535);
		out.append(type, 4);
		put32_big(out, 100000);
		return out;
	}
}
