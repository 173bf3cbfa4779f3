/*
 * Gives terrain tests a height map without a file: a callback supplies the two bytes of each pixel
 * once, at construction, and the getters then report a single uncompressed level. Format, type and
 * reported size can be changed afterwards without touching the stored bytes.
 */
#pragma once

#include "loamwick/image/abstract_image.hpp"

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace loamwick::test
{
	/// A height map in memory as an image reader hands it over: two bytes per pixel, rows
	/// padded to `alignment` bytes.
	class HeightMapImage : public AbstractImage
	{
	public:
		using Pixel = std::function<std::pair<std::uint8_t, std::uint8_t>(std::uint32_t x, std::uint32_t y)>;

		HeightMapImage(std::uint32_t width, std::uint32_t height, const Pixel &pixel,
			std::uint32_t alignment = 4)
			: width(width), height(height)
		{
			// Rounds up to a multiple of the alignment, which must not be 0: width 129 needs 258
			// bytes and gets 260.
			row_size = (2 * width + alignment - 1) / alignment * alignment;
			// Padding keeps the value 0xEE, so a reader that takes the rows as tightly packed gets
			// visibly wrong heights.
			bytes.assign(static_cast<std::size_t>(row_size) * height, 0xEE);
			for (std::uint32_t y = 0; y < height; ++y)
			{
				for (std::uint32_t x = 0; x < width; ++x)
				{
					const auto [l, a] = pixel(x, y);
					bytes[y * row_size + 2 * x] = l;
					bytes[y * row_size + 2 * x + 1] = a;
				}
			}
		}

		static std::shared_ptr<HeightMapImage> flat(std::uint32_t size, std::uint8_t l = 100)
		{
			return std::make_shared<HeightMapImage>(size, size, [l](std::uint32_t, std::uint32_t) {
				return std::pair<std::uint8_t, std::uint8_t>{l, 255};
			});
		}

		std::uint32_t get_width() const override { return width; }
		std::uint32_t get_height() const override { return height; }
		std::uint32_t get_depth() const override { return 1; }
		std::uint32_t get_mipmap_count() const override { return 0; }
		std::uint32_t get_format() const override { return format; }
		std::uint32_t get_type() const override { return type; }
		// Level and face are ignored; there is one block of bytes.
		const void *get_data(std::uint32_t, std::uint32_t) const override { return bytes.data(); }
		const void *get_data(std::uint32_t) const override { return bytes.data(); }
		std::uint32_t get_size(std::uint32_t) const override
		{
			// Counts the row padding. The subtraction is unsigned, so cut must not exceed the
			// stored size.
			return static_cast<std::uint32_t>(bytes.size()) - cut;
		}
		bool has_face(std::uint32_t, std::uint32_t) const override { return false; }
		bool is_compressed() const override { return false; }
		std::wstring get_name() const override { return L"height map"; }

		std::uint32_t format = GL_LUMINANCE_ALPHA;
		std::uint32_t type = GL_UNSIGNED_BYTE;
		/// Bytes left out of the reported level size.
		std::uint32_t cut = 0;

	private:
		std::uint32_t width;
		std::uint32_t height;
		std::uint32_t row_size;
		std::vector<std::uint8_t> bytes;
	};
}
