#pragma once

#include "formats/dds_writer.hpp"

#include "loamwick/image/texture_format_type.hpp"

#include <cstdint>

namespace loamwick::tool
{
	/// Whether decode_blocks reads data of this compressed format.
	bool can_decode_blocks(TextureFormatType format);

	/// One level of S3TC data (RGB_DXT1, RGBA_DXT1, RGBA_DXT3, RGBA_DXT5) as 8-bit RGBA: blocks
	/// row by row from the first, texels outside the level dropped, `slices` levels of the same
	/// size one below the other. The colours follow the S3TC rules: 5- and 6-bit end points
	/// widened by repeating their top bits, the mixed colours and alphas truncated.
	formats::RgbaImage decode_blocks(TextureFormatType format, const std::uint8_t *data,
		std::uint32_t size, std::uint32_t width, std::uint32_t height, std::uint32_t slices);
}
