/*
 * Lays out a vertex format in place: offsets within each buffer, gapless buffer numbers, then
 * binding order.
 */
#include "loamwick/mesh/vertex_element_util.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace loamwick
{
	VertexElementUtil::VertexElementUtil(VertexElements &elements)
		: elements(elements), buffer_count(loamwick::get_buffer_count(elements))
	{
	}

	void VertexElementUtil::prepare(VertexElements &elements)
	{
		VertexElementUtil util(elements);
		// Offsets follow list order, so they must be set before sort_elements changes it.
		util.update_offsets();
		util.compact_buffers();
		util.sort_elements();
	}

	void VertexElementUtil::update_offsets()
	{
		std::map<std::uint32_t, std::uint32_t> next_offset;
		for (auto &element : elements)
		{
			auto &offset = next_offset[element.buffer];
			element.offset = offset;
			offset += static_cast<std::uint32_t>(element.size);
		}
	}

	void VertexElementUtil::compact_buffers()
	{
		std::map<std::uint32_t, std::uint32_t> renumbered;
		for (auto &element : elements)
		{
			const auto next = static_cast<std::uint32_t>(renumbered.size());
			// A buffer already seen keeps its first number: 5, 2, 5 become 0, 1, 0.
			element.buffer = renumbered.try_emplace(element.buffer, next).first->second;
		}
		buffer_count = static_cast<std::uint32_t>(renumbered.size());
	}

	void VertexElementUtil::sort_elements()
	{
		const VertexElement *position = nullptr;
		for (const auto &element : elements)
		{
			if (element.semantic == VertexElementSemanticType::position)
			{
				// If several elements are positions, the last one counts.
				position = &element;
			}
		}
		const long long position_buffer = position != nullptr ? position->buffer : -1;
		// Sorts copies, because position points into elements, which must not move until the keys
		// are made.
		std::vector<std::pair<long long, VertexElement>> keyed;
		keyed.reserve(elements.size());
		for (const auto &element : elements)
		{
			// With the position in buffer 1, buffers 2 and 0 get keys -2 and 0, the rest of buffer
			// 1 gets 1 and the position 2.
			long long key = -static_cast<long long>(element.buffer);
			if (&element == position)
			{
				key = position_buffer + 1;
			}
			else if (static_cast<long long>(element.buffer) == position_buffer)
			{
				key = position_buffer;
			}
			keyed.emplace_back(key, element);
		}
		// Stable, so that elements with equal keys keep their list order.
		std::stable_sort(keyed.begin(), keyed.end(),
			[](const auto &a, const auto &b) { return a.first < b.first; });
		for (std::size_t i = 0; i < keyed.size(); ++i)
		{
			elements[i] = keyed[i].second;
		}
	}
}
