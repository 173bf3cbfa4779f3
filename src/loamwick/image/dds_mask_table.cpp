/*
 * Maps the four channel masks of an uncompressed texel to the OpenGL format and type that upload
 * it unconverted, with its sizes in bytes. The rows are expanded from a short list of packed
 * layouts, to which luminance and three-byte rows are added. The table is built on the first
 * lookup and then kept, and a search walks it from the front until all four masks are equal.
 */
#include "loamwick/image/dds_mask_table.hpp"

#include "loamwick/gl/opengl.hpp"

#include <bit>

namespace loamwick
{
	namespace
	{
		// Masks are named for GL_RGBA or GL_RGB order: red is the first component of the packed
		// type, alpha the last. An alpha of 0 marks a three-component type.
		struct PackedLayout
		{
			std::uint32_t red;
			std::uint32_t green;
			std::uint32_t blue;
			std::uint32_t alpha;
			std::uint32_t type;
		};

		// Each layout with alpha also comes with red and blue swapped, for GL_BGRA.
		constexpr PackedLayout packed_layouts[] = {
			{0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000, GL_UNSIGNED_INT_2_10_10_10_REV},
			{0xC0000000, 0x3FF00000, 0x000FFC00, 0x000003FF, GL_UNSIGNED_INT_10_10_10_2},
			{0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, GL_UNSIGNED_INT_8_8_8_8_REV},
			{0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF, GL_UNSIGNED_INT_8_8_8_8},
			{0x000F, 0x00F0, 0x0F00, 0xF000, GL_UNSIGNED_SHORT_4_4_4_4_REV},
			{0xF000, 0x0F00, 0x00F0, 0x000F, GL_UNSIGNED_SHORT_4_4_4_4},
			{0x001F, 0x03E0, 0x7C00, 0x8000, GL_UNSIGNED_SHORT_1_5_5_5_REV},
			{0x8000, 0x7C00, 0x03E0, 0x001F, GL_UNSIGNED_SHORT_5_5_5_1},
			{0x001F, 0x07E0, 0xF800, 0, GL_UNSIGNED_SHORT_5_6_5_REV},
			{0xF800, 0x07E0, 0x001F, 0, GL_UNSIGNED_SHORT_5_6_5},
			{0x07, 0x38, 0xC0, 0, GL_UNSIGNED_BYTE_2_3_3_REV},
			{0xC0, 0x38, 0x07, 0, GL_UNSIGNED_BYTE_3_3_2},
		};

		DdsMaskEntry make_entry(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
			std::uint32_t alpha, std::uint32_t type, std::uint32_t format)
		{
			// The set bits of all masks add up to the texel size, so masks must not overlap and
			// must fill whole bytes. For 5_6_5 that is 5 + 6 + 5 = 16 bits, giving 2 bytes.
			const auto bytes = static_cast<std::uint32_t>((std::popcount(red) + std::popcount(green) +
																std::popcount(blue) + std::popcount(alpha)) /
				8);
			// Three-byte texels are read byte by byte, as their format and type take them.
			return {red, green, blue, alpha, type, format, bytes == 3 ? 1 : bytes, bytes};
		}

		// A luminance value sits in exactly one of red, blue, green (and, without a separate
		// alpha, alpha), tried in that order.
		void add_luminance_rows(std::vector<DdsMaskEntry> &table, std::uint32_t value,
			std::uint32_t alpha, std::uint32_t type)
		{
			const std::uint32_t format = alpha == 0 ? GL_LUMINANCE : GL_LUMINANCE_ALPHA;
			table.push_back(make_entry(value, 0, 0, alpha, type, format));
			table.push_back(make_entry(0, 0, value, alpha, type, format));
			table.push_back(make_entry(0, value, 0, alpha, type, format));
			if (alpha == 0)
			{
				// With a separate alpha this row would claim the alpha mask for the value, so it
				// exists only for plain luminance.
				table.push_back(make_entry(0, 0, 0, value, type, format));
			}
		}

		std::vector<DdsMaskEntry> build_table()
		{
			std::vector<DdsMaskEntry> table;
			for (const auto &layout : packed_layouts)
			{
				if (layout.alpha == 0)
				{
					table.push_back(make_entry(layout.red, layout.green, layout.blue, 0, layout.type,
						GL_RGB));
					continue;
				}
				table.push_back(make_entry(layout.red, layout.green, layout.blue, layout.alpha,
					layout.type, GL_RGBA));
				// GL_BGRA takes blue as the first component, so the layout's red mask becomes the
				// blue one. With 8_8_8_8_REV, blue is then 0x000000FF and red 0x00FF0000.
				table.push_back(make_entry(layout.blue, layout.green, layout.red, layout.alpha,
					layout.type, GL_BGRA));
			}
			add_luminance_rows(table, 0xFF, 0, GL_UNSIGNED_BYTE);
			add_luminance_rows(table, 0xFF, 0xFF00, GL_UNSIGNED_BYTE);
			add_luminance_rows(table, 0xFFFF, 0, GL_UNSIGNED_SHORT);
			add_luminance_rows(table, 0xFFFF, 0xFFFF0000, GL_UNSIGNED_SHORT);
			// Opaque three-byte texels, as most writers store RGB without alpha: blue first, or
			// red first.
			table.push_back(make_entry(0xFF0000, 0xFF00, 0xFF, 0, GL_UNSIGNED_BYTE, GL_BGR));
			table.push_back(make_entry(0xFF, 0xFF00, 0xFF0000, 0, GL_UNSIGNED_BYTE, GL_RGB));
			return table;
		}
	}

	const std::vector<DdsMaskEntry> &get_dds_mask_table()
	{
		// Built once and never changed afterwards, so pointers to its entries stay valid between
		// lookups.
		static const std::vector<DdsMaskEntry> table = build_table();
		return table;
	}

	const DdsMaskEntry *find_dds_mask(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
		std::uint32_t alpha)
	{
		for (const auto &entry : get_dds_mask_table())
		{
			if (entry.red_mask == red && entry.green_mask == green && entry.blue_mask == blue &&
				entry.alpha_mask == alpha)
			{
				return &entry;
			}
		}
		// A partial match is no match: masks that differ in a single bit from every row give null,
		// which callers must handle.
		return nullptr;
	}
}
