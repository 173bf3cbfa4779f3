#pragma once

#include "formats/dds_writer.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace loamwick::tool
{
	/// A picture decoded to 8-bit RGBA, row 0 at the top of the picture.
	struct Picture
	{
		formats::RgbaImage image;
		/// Some texel is not fully opaque.
		bool has_alpha = false;
	};

	/// Decodes what SDL_image reads (PNG, JPEG, BMP, TGA by its suffix, ...): the formats the
	/// pictures of the tools people use come in. Texels of `transparent` (red, green, blue), a
	/// colour key as tile sets name it, become fully transparent; so do those of a picture's own
	/// colour key. `name` names it in messages and gives the suffix.
	Picture decode_picture(const std::string &bytes, const std::string &name,
		std::optional<std::array<std::uint8_t, 3>> transparent = std::nullopt);
	Picture read_picture(const std::filesystem::path &file,
		std::optional<std::array<std::uint8_t, 3>> transparent = std::nullopt);

	/// A w × h cut of the picture at (x, y); fails when it reaches outside.
	Picture cut_picture(const Picture &picture, std::uint32_t x, std::uint32_t y, std::uint32_t w,
		std::uint32_t h, const std::string &name);
}
