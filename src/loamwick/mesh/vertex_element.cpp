/*
 * Completes vertex elements from the type and semantic tables and derives buffer counts and
 * strides from a list of them. The strides add up the sizes that the tables supplied.
 */
#include "loamwick/mesh/vertex_element.hpp"

#include <algorithm>

namespace loamwick
{
	// Takes the buffer before the offset, the reverse of the order of the fields.
	VertexElement::VertexElement(VertexElementSemanticType semantic, VertexElementType type,
		std::uint32_t buffer, std::uint32_t offset)
		: semantic(semantic), type(type), offset(offset), buffer(buffer)
	{
		update_from_tables();
	}

	// Must run again after a change of type or semantic, or strides are summed from the old size.
	void VertexElement::update_from_tables()
	{
		const auto &type_entry = VertexElementTypeUtil::get_data(type);
		const auto &semantic_entry = VertexElementSemanticTypeUtil::get_data(semantic);
		count = type_entry.count;
		size = type_entry.size;
		gl_type = type_entry.gl_type;
		location = semantic_entry.location;
		normalized = semantic_entry.normalized;
	}

	std::uint32_t get_buffer_count(const VertexElements &elements)
	{
		std::uint32_t count = 0;
		for (const auto &element : elements)
		{
			// Gaps count too: elements in buffers 0 and 2 give 3.
			count = std::max(count, element.buffer + 1);
		}
		return count;
	}

	std::vector<std::uint32_t> get_strides(const VertexElements &elements)
	{
		return get_strides(elements, get_buffer_count(elements));
	}

	std::vector<std::uint32_t> get_strides(const VertexElements &elements,
		std::uint32_t buffer_count)
	{
		std::vector<std::uint32_t> strides(buffer_count, 0);
		for (const auto &element : elements)
		{
			// Elements of buffers beyond the requested count are left out instead of written past
			// the end.
			if (element.buffer < buffer_count)
			{
				strides[element.buffer] += static_cast<std::uint32_t>(element.size);
			}
		}
		return strides;
	}

	std::wostream &operator<<(std::wostream &stream, const VertexElement &element)
	{
		return stream << L"[semantic] " << element.semantic << L" [type] " << element.type
					  << L" [buffer] " << element.buffer << L" [offset] " << element.offset;
	}
}
