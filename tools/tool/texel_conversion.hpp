#pragma once

#include "formats/dds_writer.hpp"

#include <cstdint>

namespace loamwick::tool
{
	/// Plain pixel data as OpenGL reads it for an upload.
	struct PlainPixels
	{
		/// OpenGL pixel format (GL_RGBA, GL_BGRA, GL_LUMINANCE, ...) and component type
		/// (GL_UNSIGNED_BYTE, GL_FLOAT, a packed type, ...).
		std::uint32_t format = 0;
		std::uint32_t type = 0;
		const std::uint8_t *data = nullptr;
		std::uint32_t size = 0;
		std::uint32_t width = 0;
		std::uint32_t height = 0;
		/// Slices of a volume, stacked one below the other in the result.
		std::uint32_t slices = 1;
		/// Bytes each row is padded to (the unpack alignment).
		std::uint32_t row_alignment = 4;
	};

	/// Whether to_rgba reads this pair of format and type.
	bool can_convert(std::uint32_t format, std::uint32_t type);

	/// The texels as 8-bit RGBA, rows in the order of the data. Every component is taken as
	/// OpenGL normalises it (n-bit integers over 2^n - 1, floats clamped to 0 to 1) and scaled to
	/// 0 to 255, rounded to the nearest; luminance fills red, green and blue; a missing alpha is 255.
	formats::RgbaImage to_rgba(const PlainPixels &pixels);
}
