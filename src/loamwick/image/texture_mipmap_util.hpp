#pragma once

#include "loamwick/image/texture_mipmap_type.hpp"

#include <cstdint>

namespace loamwick
{
	/// Sizes of mipmap levels.
	class TextureMipmapUtil
	{
	public:
		/// The OpenGL minification filter that combines a filter (GL_NEAREST or GL_LINEAR) with a
		/// way of sampling the mipmap levels; without mipmaps the filter is returned unchanged.
		static std::uint32_t get_min_filter(std::uint32_t min_filter, TextureMipmapType mipmap_filter);
	};
}
