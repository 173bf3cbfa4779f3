/*
 * Turns encoded pictures into 8-bit RGBA and cuts rectangles out of them. read_picture loads a
 * file and passes its bytes to decode_picture, which lets SDL_image decode them and then converts
 * the surface texel by texel, applying colour keys on the way. Each function returns a new Picture
 * whose has_alpha was worked out from its own texels, and each reports failure with an exception
 * that names the picture.
 */
#include "picture.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace loamwick::tool
{
	namespace
	{
		// Lets a unique_ptr free the surface on every way out, the exceptions included.
		struct SurfaceDeleter
		{
			void operator()(SDL_Surface *surface) const { SDL_FreeSurface(surface); }
		};

		std::string lower_suffix(const std::string &name)
		{
			std::string suffix = std::filesystem::path(name).extension().string();
			// The parameter is an unsigned char because tolower is undefined for negative values,
			// which a plain char may hold. "MAP.TGA" gives ".tga".
			std::transform(suffix.begin(), suffix.end(), suffix.begin(),
				[](unsigned char c) { return static_cast<char>(std::tolower(c)); });
			return suffix;
		}

		std::uint32_t read_pixel(const SDL_Surface &surface, int x, int y)
		{
			// Rows are pitch bytes apart, which can be more than width times pixel size because of
			// padding.
			const auto *row = static_cast<const std::uint8_t *>(surface.pixels) +
				static_cast<std::ptrdiff_t>(y) * surface.pitch;
			const int bytes = surface.format->BytesPerPixel;
			const std::uint8_t *p = row + static_cast<std::ptrdiff_t>(x) * bytes;
			switch (bytes)
			{
			case 1: return p[0];
			case 2: return *reinterpret_cast<const std::uint16_t *>(p);
			case 3:
				// No integer type has three bytes, so the value is put together in the machine's
				// byte order, as the masks of the pixel format expect it.
				return SDL_BYTEORDER == SDL_BIG_ENDIAN ? (p[0] << 16) | (p[1] << 8) | p[2]
													   : p[0] | (p[1] << 8) | (p[2] << 16);
			default: return *reinterpret_cast<const std::uint32_t *>(p);
			}
		}
	}

	Picture decode_picture(const std::string &bytes, const std::string &name,
		std::optional<std::array<std::uint8_t, 3>> transparent)
	{
		// The stream reads the caller's bytes in place, so they must stay alive until decoding is
		// done.
		SDL_RWops *stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
		if (stream == nullptr)
		{
			throw std::runtime_error("cannot read the picture '" + name + "'");
		}
		// TGA has no signature to be recognised by.
		std::unique_ptr<SDL_Surface, SurfaceDeleter> surface(lower_suffix(name) == ".tga"
				? IMG_LoadTyped_RW(stream, 1, const_cast<char *>("TGA"))
				: IMG_Load_RW(stream, 1));
		// The 1 passed to both loaders makes them close the stream, on failure too, so it needs no
		// closing here.
		if (surface == nullptr)
		{
			throw std::runtime_error("cannot decode the picture '" + name + "': " + IMG_GetError());
		}
		if (surface->w <= 0 || surface->h <= 0)
		{
			throw std::runtime_error("the picture '" + name + "' is empty");
		}
		if (SDL_LockSurface(surface.get()) != 0)
		{
			throw std::runtime_error("cannot read the pixels of '" + name + "'");
		}
		const SDL_PixelFormat &format = *surface->format;
		const bool keyed = (surface->flags & SDL_SRCCOLORKEY) != 0;
		Picture picture;
		picture.image = formats::RgbaImage(static_cast<std::uint32_t>(surface->w),
			static_cast<std::uint32_t>(surface->h));
		for (int y = 0; y < surface->h; ++y)
		{
			for (int x = 0; x < surface->w; ++x)
			{
				const std::uint32_t pixel = read_pixel(*surface, x, y);
				std::uint8_t *out = picture.image.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
				SDL_GetRGBA(pixel, surface->format, &out[0], &out[1], &out[2], &out[3]);
				// This has to come before the colour key test: the other way round, keyed texels
				// without an alpha channel would become opaque again.
				if (format.Amask == 0 && format.palette == nullptr)
				{
					out[3] = 255;
				}
				// The picture's own key is compared with the raw pixel value, which is an index in
				// a palette picture. The caller's key is compared with the decoded colour, so
				// {255, 0, 255} matches magenta in any pixel format.
				if ((keyed && pixel == format.colorkey) ||
					(transparent && out[0] == (*transparent)[0] && out[1] == (*transparent)[1] &&
						out[2] == (*transparent)[2]))
				{
					out[3] = 0;
				}
				picture.has_alpha = picture.has_alpha || out[3] != 255;
			}
		}
		SDL_UnlockSurface(surface.get());
		return picture;
	}

	Picture read_picture(const std::filesystem::path &file,
		std::optional<std::array<std::uint8_t, 3>> transparent)
	{
		// With the error code the test does not throw; a path that cannot be examined is reported
		// as missing.
		std::error_code error;
		if (!std::filesystem::is_regular_file(file, error))
		{
			throw std::runtime_error("the picture '" + file.string() + "' does not exist");
		}
		std::ifstream in(file, std::ios::binary);
		std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		if (!in && !in.eof())
		{
			throw std::runtime_error("cannot read the picture '" + file.string() + "'");
		}
		return decode_picture(bytes, file.string(), transparent);
	}

	Picture cut_picture(const Picture &picture, std::uint32_t x, std::uint32_t y, std::uint32_t w,
		std::uint32_t h, const std::string &name)
	{
		// The sums are made in 64 bits because they could wrap in 32: x = 4294967295 with w = 2
		// would give 1 and pass.
		if (w == 0 || h == 0 || static_cast<std::uint64_t>(x) + w > picture.image.width ||
			static_cast<std::uint64_t>(y) + h > picture.image.height)
		{
			throw std::runtime_error(name + ": the " + std::to_string(w) + " x " + std::to_string(h) +
				" texels at (" + std::to_string(x) + ", " + std::to_string(y) + ") lie outside its picture of " +
				std::to_string(picture.image.width) + " x " + std::to_string(picture.image.height));
		}
		Picture cut;
		cut.image = formats::RgbaImage(w, h);
		for (std::uint32_t row = 0; row < h; ++row)
		{
			// A texel takes four bytes, so a cut 16 texels wide copies 64 bytes per row.
			std::copy_n(picture.image.at(x, y + row), static_cast<std::size_t>(w) * 4, cut.image.at(0, row));
			for (std::uint32_t column = 0; column < w; ++column)
			{
				// Worked out anew for the cut: an opaque part of a picture with transparent texels
				// elsewhere keeps has_alpha false.
				cut.has_alpha = cut.has_alpha || cut.image.at(column, row)[3] != 255;
			}
		}
		return cut;
	}
}
