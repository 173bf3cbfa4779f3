/*
 * Converts uncompressed OpenGL pixel data to 8-bit RGBA without calling OpenGL. The format says
 * which channel each component goes to and the type says how the components are stored, so the two
 * are looked up in separate tables and combined freely. to_rgba checks the pair with can_convert
 * and the size of the data, then has read_texel scale the components of each texel to bytes and
 * place put them into their channels. The helpers rely on those checks and make none of their own.
 */
#include "texel_conversion.hpp"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace loamwick::tool
{
	namespace
	{
		/// Where a component of the data goes: red, green, blue, alpha, or luminance into all three
		/// colours.
		enum class Target
		{
			red,
			green,
			blue,
			alpha,
			luminance
		};

		// The targets stand in the order in which the components are stored, so their number is
		// also the number of components. An unknown format gives no value.
		std::optional<std::vector<Target>> targets_of(std::uint32_t format)
		{
			using T = Target;
			switch (format)
			{
			case GL_LUMINANCE: return std::vector{T::luminance};
			case GL_LUMINANCE_ALPHA: return std::vector{T::luminance, T::alpha};
			case GL_ALPHA: return std::vector{T::alpha};
			case GL_RGB: return std::vector{T::red, T::green, T::blue};
			case GL_BGR: return std::vector{T::blue, T::green, T::red};
			case GL_RGBA: return std::vector{T::red, T::green, T::blue, T::alpha};
			case GL_BGRA: return std::vector{T::blue, T::green, T::red, T::alpha};
			case GL_ABGR_EXT: return std::vector{T::alpha, T::blue, T::green, T::red};
			default: return std::nullopt;
			}
		}

		/// A packed type: the element's size and the widths of its fields in component order.
		/// The first component takes the most significant bits, or the least in a REV type.
		struct PackedType
		{
			// The widths add up to all the bits of the element: 5 + 6 + 5 = 16 for two bytes.
			std::uint32_t bytes;
			std::vector<std::uint32_t> widths;
			bool reversed;
		};

		std::optional<PackedType> packed_type(std::uint32_t type)
		{
			switch (type)
			{
			case GL_UNSIGNED_BYTE_3_3_2: return PackedType{1, {3, 3, 2}, false};
			case GL_UNSIGNED_BYTE_2_3_3_REV: return PackedType{1, {3, 3, 2}, true};
			case GL_UNSIGNED_SHORT_5_6_5: return PackedType{2, {5, 6, 5}, false};
			case GL_UNSIGNED_SHORT_5_6_5_REV: return PackedType{2, {5, 6, 5}, true};
			case GL_UNSIGNED_SHORT_4_4_4_4: return PackedType{2, {4, 4, 4, 4}, false};
			case GL_UNSIGNED_SHORT_4_4_4_4_REV: return PackedType{2, {4, 4, 4, 4}, true};
			case GL_UNSIGNED_SHORT_5_5_5_1: return PackedType{2, {5, 5, 5, 1}, false};
			// The name of a REV type lists its fields from the most significant bit down, but
			// widths follow component order. So 1_5_5_5_REV is {5, 5, 5, 1}, with the fourth
			// component in the top bit.
			case GL_UNSIGNED_SHORT_1_5_5_5_REV: return PackedType{2, {5, 5, 5, 1}, true};
			case GL_UNSIGNED_INT_8_8_8_8: return PackedType{4, {8, 8, 8, 8}, false};
			case GL_UNSIGNED_INT_8_8_8_8_REV: return PackedType{4, {8, 8, 8, 8}, true};
			case GL_UNSIGNED_INT_10_10_10_2: return PackedType{4, {10, 10, 10, 2}, false};
			case GL_UNSIGNED_INT_2_10_10_10_REV: return PackedType{4, {10, 10, 10, 2}, true};
			default: return std::nullopt;
			}
		}

		/// Bytes of one component of a type that stores each component on its own, 0 for others.
		std::uint32_t component_bytes(std::uint32_t type)
		{
			switch (type)
			{
			case GL_UNSIGNED_BYTE: return 1;
			case GL_UNSIGNED_SHORT: return 2;
			case GL_UNSIGNED_INT:
			case GL_FLOAT: return 4;
			default: return 0;
			}
		}

		// Starts with the last byte, the most significant one, so the result does not depend on
		// the machine's byte order: the bytes E0 07 give 0x07E0.
		std::uint64_t little_endian(const std::uint8_t *p, std::uint32_t bytes)
		{
			std::uint64_t value = 0;
			for (std::uint32_t i = bytes; i > 0; --i)
			{
				value = (value << 8) | p[i - 1];
			}
			return value;
		}

		// Maps 0 to max onto 0 to 255; adding max / 2 rounds to the nearest value. A 5-bit 16
		// gives (16 * 255 + 15) / 31 = 132. In 64 bits the product fits even for 32-bit
		// components. The width must not be 0.
		std::uint8_t scaled(std::uint64_t value, std::uint32_t bits)
		{
			const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
			return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
		}

		std::uint8_t scaled(float value)
		{
			// Written as a negation so that NaN, for which every comparison is false, becomes 0
			// like negative values do. Values above 1 are limited to 1 below.
			if (!(value > 0.0f))
			{
				return 0;
			}
			return static_cast<std::uint8_t>(std::lround(std::min(value, 1.0f) * 255.0f));
		}

		/// The components of one texel, in the order of the format, as bytes.
		void read_texel(const std::uint8_t *texel, std::uint32_t type, std::size_t count,
			std::uint8_t *components)
		{
			if (const auto packed = packed_type(type))
			{
				const std::uint64_t element = little_endian(texel, packed->bytes);
				std::uint32_t total = 0;
				for (const auto width : packed->widths)
				{
					total += width;
				}
				// A plain type starts above the top field and steps down before each read; a REV
				// type starts at bit 0 and steps up after it. For 0x07E0 as 5_6_5 the shifts are
				// 11, 5 and 0, the fields 0, 63 and 0, and the components 0, 255 and 0.
				std::uint32_t shift = packed->reversed ? 0 : total;
				for (std::size_t c = 0; c < count; ++c)
				{
					const std::uint32_t width = packed->widths[c];
					if (!packed->reversed)
					{
						shift -= width;
					}
					components[c] = scaled((element >> shift) & ((std::uint64_t{1} << width) - 1), width);
					if (packed->reversed)
					{
						shift += width;
					}
				}
				return;
			}
			const std::uint32_t bytes = component_bytes(type);
			for (std::size_t c = 0; c < count; ++c)
			{
				const std::uint8_t *at = texel + c * bytes;
				if (type == GL_FLOAT)
				{
					float value = 0.0f;
					// Copied because a texel may start at an address that is not aligned for a
					// float.
					std::memcpy(&value, at, sizeof value);
					components[c] = scaled(value);
				}
				else
				{
					components[c] = scaled(little_endian(at, bytes), bytes * 8);
				}
			}
		}

		// Luminance sets the three colours and leaves alpha alone, so a luminance-alpha texel gets
		// its alpha from its second component.
		void place(Target target, std::uint8_t value, std::uint8_t *rgba)
		{
			switch (target)
			{
			case Target::luminance:
				rgba[0] = rgba[1] = rgba[2] = value;
				return;
			case Target::red: rgba[0] = value; return;
			case Target::green: rgba[1] = value; return;
			case Target::blue: rgba[2] = value; return;
			case Target::alpha: rgba[3] = value; return;
			}
		}
	}

	// A packed type fits only a format with as many components as it has fields: 5_6_5 goes with
	// RGB and BGR but not with RGBA. This equality also keeps read_texel within the widths.
	bool can_convert(std::uint32_t format, std::uint32_t type)
	{
		const auto targets = targets_of(format);
		if (!targets)
		{
			return false;
		}
		if (const auto packed = packed_type(type))
		{
			return packed->widths.size() == targets->size();
		}
		return component_bytes(type) != 0;
	}

	formats::RgbaImage to_rgba(const PlainPixels &pixels)
	{
		if (!can_convert(pixels.format, pixels.type))
		{
			throw std::runtime_error("no conversion for pixel format " + std::to_string(pixels.format) +
				" of type " + std::to_string(pixels.type));
		}
		// The check above guarantees a value here.
		const std::vector<Target> targets = *targets_of(pixels.format);
		const auto packed = packed_type(pixels.type);
		const std::uint64_t texel_bytes =
			packed ? packed->bytes : component_bytes(pixels.type) * targets.size();
		// An alignment of 0 counts as 1, which avoids a division by zero below.
		const std::uint64_t alignment = std::max(pixels.row_alignment, 1u);
		// Rounds the row up to the alignment: three RGB texels of bytes take 9 bytes, and with
		// alignment 4 the row takes (9 + 3) / 4 * 4 = 12.
		const std::uint64_t row_bytes = (pixels.width * texel_bytes + alignment - 1) / alignment * alignment;
		// The slices are stacked downwards in one picture: 3 slices of height 4 become 12 rows.
		const std::uint64_t rows = static_cast<std::uint64_t>(pixels.height) * pixels.slices;
		// The last row counts with its padding too. Bytes beyond the rows are allowed and ignored.
		if (row_bytes * rows > pixels.size)
		{
			throw std::runtime_error("the level holds " + std::to_string(pixels.size) +
				" bytes, fewer than its " + std::to_string(row_bytes * rows) + " bytes of rows");
		}
		formats::RgbaImage picture(pixels.width, static_cast<std::uint32_t>(rows));
		std::uint8_t components[4] = {};
		for (std::uint32_t y = 0; y < rows; ++y)
		{
			const std::uint8_t *texel = pixels.data + y * row_bytes;
			for (std::uint32_t x = 0; x < pixels.width; ++x, texel += texel_bytes)
			{
				read_texel(texel, pixels.type, targets.size(), components);
				std::uint8_t *out = picture.at(x, y);
				// Channels the format lacks keep these values, so RGB data becomes opaque and
				// alpha-only data black. They are set again for each texel, before its components
				// are placed.
				out[0] = out[1] = out[2] = 0;
				out[3] = 255;
				for (std::size_t c = 0; c < targets.size(); ++c)
				{
					place(targets[c], components[c], out);
				}
			}
		}
		return picture;
	}
}
