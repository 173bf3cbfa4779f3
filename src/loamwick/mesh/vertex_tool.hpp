#pragma once

#include "loamwick/core/vec4.hpp"
#include "loamwick/mesh/memory_buffer.hpp"
#include "loamwick/mesh/vertex_element.hpp"

#include <cstdint>
#include <vector>

namespace loamwick
{
	/// Memory buffers laid out by a vertex format, read and written one attribute of one vertex
	/// at a time as a Vec4. Copies share the buffers.
	class VertexTool
	{
	public:
		VertexTool() = default;
		/// Allocates one buffer per buffer index; an index no element names gets a warning and an
		/// empty buffer.
		VertexTool(const VertexElements &elements, std::uint32_t vertex_count);
		/// Wraps existing buffers; every element must name one of them.
		VertexTool(const VertexElements &elements, const std::vector<MemoryBufferSharedPtr> &buffers,
			std::uint32_t vertex_count);

		/// (0, 0, 0, 1) when the format lacks the semantic.
		Vec4 get_value(VertexElementSemanticType semantic, std::uint32_t index) const;
		/// Does nothing when the format lacks the semantic.
		void set_value(VertexElementSemanticType semantic, std::uint32_t index, const Vec4 &value);

		/// The attribute of the type at address as a Vec4; missing components are 0, a missing w 1.
		static Vec4 get_value(VertexElementType type, bool normalized, const void *address);
		/// Writes the first components of value as the type at address.
		static void set_value(VertexElementType type, bool normalized, const Vec4 &value,
			void *address);

		/// The first element of the semantic, or null.
		const VertexElement *find_element(VertexElementSemanticType semantic) const;
		/// Where the element's attribute of a vertex starts; the index is not checked.
		std::uint8_t *get_address(const VertexElement &element, std::uint32_t index) const;

		/// The vertex format.
		const VertexElements &get_elements() const { return elements; }
		/// One buffer per buffer index.
		const std::vector<MemoryBufferSharedPtr> &get_buffers() const { return buffers; }
		/// Bytes per vertex in each buffer.
		const std::vector<std::uint32_t> &get_strides() const { return strides; }
		/// The number of vertices each buffer holds.
		std::uint32_t get_vertex_count() const { return vertex_count; }

	private:
		VertexElements elements;
		std::vector<MemoryBufferSharedPtr> buffers;
		std::vector<std::uint32_t> strides;
		std::uint32_t vertex_count = 0;
	};
}
