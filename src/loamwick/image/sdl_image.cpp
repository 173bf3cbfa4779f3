/*
 * Turns an image that SDL can read into tightly packed 8-bit RGBA texels with the bottom row
 * first. The constructor loads and locks a surface, works out one scale per channel from the pixel
 * format, then reads each pixel, takes its channels by palette or by masks and writes them to the
 * mirrored row. Images without an alpha mask get an alpha made from their colours.
 */
#include "loamwick/image/sdl_image.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/surface_object.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace loamwick
{
	namespace
	{
		// Scales a channel of 8 - loss bits to 0..255: (value × scale) >> 8.
		std::uint32_t channel_scale(std::uint8_t loss)
		{
			// A loss of 8 means that the channel has no bits; max would be 0 and the division
			// below would have no usable result.
			if (loss >= 8)
			{
				return 0;
			}
			// Rounding up lets the top value reach 255: with a loss of 3, max is 31 and the scale
			// 2106, and (31 × 2106) >> 8 is 255, where 2105 would give 254.
			const double max = std::pow(2.0, 8 - loss) - 1;
			return static_cast<std::uint32_t>(std::ceil(65280.0 / max));
		}

		// The first byte becomes the lowest: 0x34 followed by 0x12 gives 0x1234.
		std::uint32_t read_pixel(const std::uint8_t *p, int bytes)
		{
			std::uint32_t value = 0;
			for (int i = 0; i < bytes; ++i)
			{
				value |= static_cast<std::uint32_t>(p[i]) << (8 * i);
			}
			return value;
		}

		std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask, std::uint8_t shift,
			std::uint32_t scale)
		{
			const std::uint32_t value = ((pixel & mask) >> shift) * scale >> 8;
			return static_cast<std::uint8_t>(std::min(value, 255u));
		}
	}

	SdlImage::SdlImage(const std::shared_ptr<DataSource> &source)
	{
		SurfaceObject object;
		object.load(source);
		object.lock();
		const SDL_Surface &surface = *object.get();
		const SDL_PixelFormat &pf = *surface.format;
		// SDL's BMP reader makes surfaces of any bit count the header names, 39 bits included.
		if (pf.BytesPerPixel < 1 || pf.BytesPerPixel > 4)
		{
			throw io_error(format_message(L"Can`t load file '%1%' with SDL image, because its "
										  L"pixels have %2% bits.",
							   source->get_name(), pf.BitsPerPixel));
		}
		width = static_cast<std::uint32_t>(surface.w);
		height = static_cast<std::uint32_t>(surface.h);
		data = std::make_shared<ByteArray>(static_cast<std::size_t>(width) * height * 4);

		const std::uint32_t red_scale = channel_scale(pf.Rloss);
		const std::uint32_t green_scale = channel_scale(pf.Gloss);
		const std::uint32_t blue_scale = channel_scale(pf.Bloss);
		const std::uint32_t alpha_scale = channel_scale(pf.Aloss);
		const bool paletted = pf.BitsPerPixel == 8 && pf.palette != nullptr;
		const int bytes_per_pixel = pf.BytesPerPixel;
		const auto *pixels = static_cast<const std::uint8_t *>(surface.pixels);
		for (std::uint32_t r = 0; r < height; ++r)
		{
			// Rows can be padded: each starts one pitch after the previous.
			const std::uint8_t *row = pixels + static_cast<std::size_t>(r) * surface.pitch;
			// The surface's top row goes to the end of the buffer, as OpenGL counts rows from the
			// bottom: with a height of 4, row 0 is written to row 3.
			std::uint8_t *out = data->data() + static_cast<std::size_t>(height - 1 - r) * width * 4;
			for (std::uint32_t c = 0; c < width; ++c, out += 4)
			{
				const std::uint32_t pixel = read_pixel(row + c * bytes_per_pixel, bytes_per_pixel);
				std::uint8_t red = 0;
				std::uint8_t green = 0;
				std::uint8_t blue = 0;
				std::uint8_t alpha = 0;
				bool has_alpha = false;
				if (paletted)
				{
					// An index beyond the palette keeps the zeros set above and comes out black
					// with alpha 0.
					if (static_cast<int>(pixel) < pf.palette->ncolors)
					{
						const SDL_Color &colour = pf.palette->colors[pixel];
						red = colour.r;
						green = colour.g;
						blue = colour.b;
					}
				}
				else
				{
					red = channel(pixel, pf.Rmask, pf.Rshift, red_scale);
					green = channel(pixel, pf.Gmask, pf.Gshift, green_scale);
					blue = channel(pixel, pf.Bmask, pf.Bshift, blue_scale);
					has_alpha = pf.Amask != 0;
					alpha = channel(pixel, pf.Amask, pf.Ashift, alpha_scale);
				}
				out[0] = red;
				out[1] = green;
				out[2] = blue;
				// Without an alpha mask, and for paletted pixels, alpha is the mean of the three
				// colours: 30, 60 and 90 give 60, and black gets 0.
				out[3] = has_alpha ? alpha : static_cast<std::uint8_t>((red + green + blue) / 3);
			}
		}
	}

	std::uint32_t SdlImage::get_format() const
	{
		return GL_RGBA;
	}

	std::uint32_t SdlImage::get_type() const
	{
		return GL_UNSIGNED_BYTE;
	}

	std::uint32_t SdlImage::get_size(std::uint32_t level) const
	{
		return level == 0 ? static_cast<std::uint32_t>(data->size()) : 0;
	}
}
