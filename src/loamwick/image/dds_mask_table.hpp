#pragma once

#include <cstdint>
#include <vector>

namespace loamwick
{
	/// One way of packing uncompressed DDS texels by bit masks, with the OpenGL format and type
	/// that upload it as it is.
	struct DdsMaskEntry
	{
		/// The bits of red in an element.
		std::uint32_t red_mask;
		/// The bits of green in an element.
		std::uint32_t green_mask;
		/// The bits of blue in an element.
		std::uint32_t blue_mask;
		/// The bits of alpha in an element.
		std::uint32_t alpha_mask;
		/// The OpenGL component type of the upload.
		std::uint32_t type;
		/// The OpenGL pixel format of the upload.
		std::uint32_t format;
		/// Bytes of one element as read from the file (1, 2 or 4).
		std::uint32_t element_size;
		/// Bytes of one texel: the set bits of all four masks divided by 8.
		std::uint32_t texel_bytes;
	};

	/// The process-wide table in search order, built on first call.
	const std::vector<DdsMaskEntry> &get_dds_mask_table();

	/// The first entry whose four masks all equal the given ones, or null.
	const DdsMaskEntry *find_dds_mask(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
		std::uint32_t alpha);
}
