/*
 * Merges a plain minification filter and a mipmap mode into the single enumerant that OpenGL
 * expects. get_min_filter switches on the mode, then with_mipmaps chooses between two candidates
 * by the base filter. A value that a switch does not know ends in an internal_error.
 */
#include "loamwick/image/texture_mipmap_util.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/gl/opengl.hpp"

namespace loamwick
{
	namespace
	{
		[[noreturn]] void throw_switch(std::uint32_t value,
			SourceLocation where = SourceLocation::current())
		{
			throw internal_error(format_message(L"Can`t find value %1% in the switch", value), where);
		}

		std::uint32_t with_mipmaps(std::uint32_t min_filter, std::uint32_t from_nearest,
			std::uint32_t from_linear)
		{
			switch (min_filter)
			{
			case GL_NEAREST:
				return from_nearest;
			case GL_LINEAR:
				return from_linear;
			default:
				throw_switch(min_filter);
			}
		}
	}

	std::uint32_t TextureMipmapUtil::get_min_filter(std::uint32_t min_filter,
		TextureMipmapType mipmap_filter)
	{
		switch (mipmap_filter)
		{
		case TextureMipmapType::none:
			return min_filter;
		case TextureMipmapType::nearest:
			// GL_LINEAR gives GL_LINEAR_MIPMAP_NEAREST here: the first word filters within a
			// level, the last one between levels.
			return with_mipmaps(min_filter, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST);
		case TextureMipmapType::linear:
			return with_mipmaps(min_filter, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
		}
		// Reached only by a value outside the three enumerators.
		throw_switch(static_cast<std::uint32_t>(mipmap_filter));
	}
}
