/*
 * Decodes a PNG into tightly packed RGB bytes and compares pictures pixel by pixel. A failed load
 * or conversion leaves the size zero and no pixels, which difference reports as 1, even between
 * two empty pictures.
 */
#include "e2e/harness/screenshot.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace loamwick::e2e
{
	Screenshot::Screenshot(const std::filesystem::path &png)
	{
		SDL_Surface *loaded = IMG_Load(png.string().c_str());
		if (loaded == nullptr)
		{
			return;
		}
		SDL_PixelFormat rgb{};
		rgb.BitsPerPixel = 24;
		rgb.BytesPerPixel = 3;
		// With these masks a little-endian machine stores the bytes in the order red, green, blue,
		// which luminance relies on.
		rgb.Rmask = 0x0000FF;
		rgb.Gmask = 0x00FF00;
		rgb.Bmask = 0xFF0000;
		rgb.Rshift = 0;
		rgb.Gshift = 8;
		rgb.Bshift = 16;
		SDL_Surface *surface = SDL_ConvertSurface(loaded, &rgb, SDL_SWSURFACE);
		SDL_FreeSurface(loaded);
		if (surface == nullptr)
		{
			return;
		}
		w = surface->w;
		h = surface->h;
		pixels.resize(static_cast<std::size_t>(w) * h * 3);
		SDL_LockSurface(surface);
		for (int y = 0; y < h; ++y)
		{
			const auto *row = static_cast<const std::uint8_t *>(surface->pixels) + y * surface->pitch;
			// Rows are copied one by one because SDL may pad them: 5 pixels take 15 bytes, but the
			// pitch may be 16.
			std::copy(row, row + w * 3, pixels.begin() + static_cast<std::ptrdiff_t>(y) * w * 3);
		}
		SDL_UnlockSurface(surface);
		SDL_FreeSurface(surface);
	}

	float Screenshot::luminance(int x, int y) const
	{
		if (x < 0 || y < 0 || x >= w || y >= h)
		{
			throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
				") outside a screenshot of " + std::to_string(w) + " x " + std::to_string(h));
		}
		const std::uint8_t *p = &pixels[(static_cast<std::size_t>(y) * w + x) * 3];
		return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
	}

	float Screenshot::difference(const Screenshot &other, int tolerance) const
	{
		if (w != other.w || h != other.h || pixels.empty())
		{
			return 1.0f;
		}
		std::size_t differing = 0;
		for (std::size_t i = 0; i < pixels.size(); i += 3)
		{
			for (std::size_t c = 0; c < 3; ++c)
			{
				// A gap equal to the tolerance still counts as the same colour.
				if (std::abs(static_cast<int>(pixels[i + c]) - static_cast<int>(other.pixels[i + c])) > tolerance)
				{
					++differing;
					// A pixel counts once however many of its channels differ; one such pixel
					// among four gives 0.25.
					break;
				}
			}
		}
		return static_cast<float>(differing) / static_cast<float>(pixels.size() / 3);
	}
}
