#pragma once

#include "loamwick/mesh/vertex_element.hpp"

#include <cstdint>

namespace loamwick
{
	/// Prepares a vertex format in place. Creators call, in this order: `update_offsets`,
	/// `compact_buffers`, `sort_elements`.
	class VertexElementUtil
	{
	public:
		/// Works on elements in place.
		explicit VertexElementUtil(VertexElements &elements);

		/// The three steps in their order, for a creator that needs nothing in between.
		static void prepare(VertexElements &elements);

		/// Packs the attributes of each buffer in list order, without padding.
		void update_offsets();
		/// Renumbers the buffers 0, 1, … in order of first use.
		void compact_buffers();
		/// Other buffers first (highest index first), then the position's buffer with the
		/// position last: the binding order.
		void sort_elements();

		/// The number of vertex buffers the format uses, after `compact_buffers`.
		std::uint32_t get_buffer_count() const { return buffer_count; }

	private:
		VertexElements &elements;
		std::uint32_t buffer_count;
	};
}
