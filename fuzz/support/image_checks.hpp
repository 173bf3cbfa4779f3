#pragma once

#include <cstdint>

namespace loamwick
{
	class AbstractImage;
}

namespace loamwick::fuzz
{
	/// Bytes of one texel as OpenGL reads it for this pixel format and component type; 0 for a
	/// pair it does not know.
	std::uint32_t gl_texel_bytes(std::uint32_t format, std::uint32_t type);

	/// Every level (and every cube face present) must be readable over its whole size, and plain
	/// data must hold at least what an upload of the level's size would read.
	void check_image(const AbstractImage &image, bool cube_map);
}
