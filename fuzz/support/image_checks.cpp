/*
 * Traps on the first promise an image breaks, so that the fuzzer records a crash instead of an
 * exception it could take for refused input. check_image walks the levels and faces, and
 * check_level hands the bytes of each to touch(). For uncompressed data, upload_bytes then works
 * out what OpenGL would read, with the texel size from gl_texel_bytes.
 */
#include "support/image_checks.hpp"

#include "support/fuzz_setup.hpp"

#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/abstract_image.hpp"

#include <algorithm>

namespace loamwick::fuzz
{
	namespace
	{
		// Stays active in release builds, where assert would vanish under NDEBUG.
		void check(bool promise)
		{
			if (!promise)
			{
				__builtin_trap();
			}
		}

		// An unknown format gives 0, which stays 0 through the multiplications in gl_texel_bytes
		// and makes upload_bytes trap.
		std::uint32_t components(std::uint32_t format)
		{
			switch (format)
			{
			case GL_LUMINANCE:
			case GL_ALPHA:
			case GL_RED:
				return 1;
			case GL_LUMINANCE_ALPHA:
				return 2;
			case GL_RGB:
			case GL_BGR:
				return 3;
			case GL_RGBA:
			case GL_BGRA:
			case GL_ABGR_EXT:
				return 4;
			default:
				return 0;
			}
		}

		/// A level's size as the texture code uploads it: the base level as the image says, each
		/// further one halved and at least 1.
		std::uint32_t halve(std::uint32_t value, std::uint32_t level)
		{
			if (level == 0)
			{
				return value;
			}
			// Shifting a 32-bit value by 32 or more is undefined. A width of 5 gives 5, 2, 1, 1
			// for levels 0 to 3.
			return level >= 32 ? 1 : std::max(1u, value >> level);
		}

		/// What glTexImage reads: rows padded to the alignment, the last row unpadded.
		std::uint64_t upload_bytes(const AbstractImage &image, std::uint32_t level)
		{
			const std::uint64_t texel = gl_texel_bytes(image.get_format(), image.get_type());
			check(texel != 0);
			const std::uint64_t width = halve(image.get_width(), level);
			const std::uint64_t height = halve(image.get_height(), level);
			const std::uint64_t depth = halve(image.get_depth(), level);
			// Without this return, height * depth - 1 would wrap around for an empty base level.
			if (width == 0 || height == 0 || depth == 0)
			{
				return 0;
			}
			const std::uint64_t alignment = image.get_row_alignment();
			const std::uint64_t row = width * texel;
			const std::uint64_t stride = (row + alignment - 1) / alignment * alignment;
			// For 3 × 2 × 1 texels of RGB bytes and alignment 4, row is 9 and stride 12, so the
			// upload reads 12 + 9 = 21 bytes, not 24.
			return (height * depth - 1) * stride + row;
		}

		void check_level(const AbstractImage &image, const void *data, std::uint32_t level)
		{
			const std::uint32_t size = image.get_size(level);
			check(data != nullptr || size == 0);
			touch(data, size);
			if (!image.is_compressed())
			{
				check(upload_bytes(image, level) <= size);
			}
		}
	}

	std::uint32_t gl_texel_bytes(std::uint32_t format, std::uint32_t type)
	{
		// A packed type holds a whole texel in one value, so its size does not depend on the
		// format; the plain types hold one component per value.
		switch (type)
		{
		case GL_UNSIGNED_BYTE_3_3_2:
		case GL_UNSIGNED_BYTE_2_3_3_REV:
			return 1;
		case GL_UNSIGNED_SHORT_5_6_5:
		case GL_UNSIGNED_SHORT_5_6_5_REV:
		case GL_UNSIGNED_SHORT_4_4_4_4:
		case GL_UNSIGNED_SHORT_4_4_4_4_REV:
		case GL_UNSIGNED_SHORT_5_5_5_1:
		case GL_UNSIGNED_SHORT_1_5_5_5_REV:
			return 2;
		case GL_UNSIGNED_INT_8_8_8_8:
		case GL_UNSIGNED_INT_8_8_8_8_REV:
		case GL_UNSIGNED_INT_10_10_10_2:
		case GL_UNSIGNED_INT_2_10_10_10_REV:
			return 4;
		case GL_UNSIGNED_BYTE:
		case GL_BYTE:
			return components(format);
		case GL_UNSIGNED_SHORT:
		case GL_SHORT:
			return components(format) * 2;
		case GL_UNSIGNED_INT:
		case GL_INT:
		case GL_FLOAT:
			return components(format) * 4;
		default:
			return 0;
		}
	}

	void check_image(const AbstractImage &image, bool cube_map)
	{
		for (std::uint32_t level = 0; level <= image.get_mipmap_count(); ++level)
		{
			if (!cube_map)
			{
				check_level(image, image.get_data(level), level);
				continue;
			}
			for (std::uint32_t face = GL_TEXTURE_CUBE_MAP_POSITIVE_X;
				 face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
			{
				if (image.has_face(level, face))
				{
					check_level(image, image.get_data(level, face), level);
				}
			}
		}
		// The mipmap count leaves out the base level, so the levels run from 0 to the count and
		// the next one must be empty.
		check(image.get_size(image.get_mipmap_count() + 1) == 0);
	}
}
