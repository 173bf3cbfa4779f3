#pragma once

#include "formats/dds_writer.hpp"

#include <string>

namespace loamwick::formats
{
	// The writers take row 0 of the image as the top of the picture, as the files store it.

	/// A PNG file, colour type 6 (RGBA) or 2 (RGB, alpha dropped), 8 bits per channel.
	std::string encode_png(const RgbaImage &image, bool alpha = true);
	/// An uncompressed 24-bit BMP file (alpha dropped), rows bottom-up and padded to 4 bytes.
	std::string encode_bmp(const RgbaImage &image);
	/// An uncompressed 32-bit true-colour TGA file with its origin at the top left.
	std::string encode_tga(const RgbaImage &image);

	/// The image upside down: the engine keeps the bottom row of SDL-decoded pictures first, so
	/// textures meant to read row 0 as t = 0 are flipped before they are written through SDL formats.
	RgbaImage flipped(const RgbaImage &image);
}
