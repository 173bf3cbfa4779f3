/*
 * Converts between packed vertex attributes in memory buffers and four-component floats. Both
 * constructors settle the strides, which get_address combines with a vertex index and an element's
 * offset to find an attribute. The accessors that take a semantic look up the element, compute its
 * address and pass type, flag and address to the static overloads, where the conversion happens.
 * Normalized integers map to fractions, others keep their numeric value.
 */
#include "loamwick/mesh/vertex_tool.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"

#include <cmath>
#include <cstring>

namespace loamwick
{
	namespace
	{
		// Truncation toward zero; values no integer can hold (NaN, beyond 2^63) become 0 rather
		// than undefined behaviour.
		std::int64_t truncate(double value)
		{
			// The comparison is negated so that NaN, which fails every ordering test, takes this
			// branch too. The limit lies just under 2^63, about 9.223e18.
			if (!(std::fabs(value) < 9.2e18))
			{
				return 0;
			}
			return static_cast<std::int64_t>(value);
		}

		float read_short(const std::uint8_t *address, int i, bool normalized)
		{
			std::int16_t c;
			std::memcpy(&c, address + i * 2, 2);
			if (!normalized)
			{
				return static_cast<float>(c);
			}
			// Each sign has its own divisor so that both ends are exact: -32768 gives -1 and 32767
			// gives 1.
			return c < 0 ? c / 32768.0f : c / 32767.0f;
		}

		void write_short(std::uint8_t *address, int i, float component, bool normalized)
		{
			double c = component;
			if (normalized)
			{
				// Mirrors the divisors of read_short. For example, 0.5 becomes 16383.5 and is
				// stored as 16383, while -1 becomes -32768.
				c *= c < 0.0 ? 32768.0 : 32767.0;
			}
			// The mask keeps the low 16 bits, so a negative value is stored in two's complement:
			// -1 becomes 0xFFFF, which read_short reads back as -1.
			const auto stored = static_cast<std::uint16_t>(truncate(c) & 0xFFFF);
			std::memcpy(address + i * 2, &stored, 2);
		}

		void write_ubyte(std::uint8_t *address, int i, float component, bool normalized)
		{
			double c = component;
			if (normalized)
			{
				// Unsigned bytes have no negative half, so negative input becomes 0; 0.5 gives
				// 127.5, stored as 127.
				c = c < 0.0 ? 0.0 : c * 255.0;
			}
			address[i] = static_cast<std::uint8_t>(truncate(c) & 0xFF);
		}

		[[noreturn]] void throw_unknown_type(VertexElementType type,
			SourceLocation where = SourceLocation::current())
		{
			throw internal_error(format_message(L"Can`t find value %1% in the switch",
									 static_cast<int>(type)), where);
		}
	}

	VertexTool::VertexTool(const VertexElements &elements, std::uint32_t vertex_count)
		: elements(elements), vertex_count(vertex_count)
	{
		const auto buffer_count = get_buffer_count(elements);
		std::vector<bool> used(buffer_count, false);
		for (const auto &element : elements)
		{
			// Relies on the buffer count exceeding every element's buffer index.
			used[element.buffer] = true;
		}
		for (std::uint32_t i = 0; i < buffer_count; ++i)
		{
			// Elements naming buffers 0 and 2 give a warning for 1, which still gets its place so
			// that index 2 stays valid.
			if (!used[i])
			{
				log_warning(LogCategoryType::mesh, format_message(L"Buffer %1% is not used.", i));
			}
		}
		// The qualification is needed because the member get_strides hides the free function of
		// the same name.
		strides = loamwick::get_strides(elements, buffer_count);
		buffers.reserve(buffer_count);
		for (const auto stride : strides)
		{
			// The cast comes before the multiplication so that the size is computed as size_t and
			// not in 32 bits.
			buffers.push_back(std::make_shared<MemoryBuffer>(
				static_cast<std::size_t>(vertex_count) * stride));
		}
	}

	VertexTool::VertexTool(const VertexElements &elements,
		const std::vector<MemoryBufferSharedPtr> &buffers, std::uint32_t vertex_count)
		: elements(elements), buffers(buffers), vertex_count(vertex_count)
	{
		for (const auto &element : elements)
		{
			// Checked before any stride or address is computed, since get_address indexes the
			// buffers without a check. With two buffers, index 2 is rejected.
			if (element.buffer >= buffers.size())
			{
				throw invalid_parameter(
					format_message(L"Vertex element semantic '%1%' uses an undefined buffer.",
						element.semantic));
			}
		}
		strides = loamwick::get_strides(elements, static_cast<std::uint32_t>(buffers.size()));
	}

	const VertexElement *VertexTool::find_element(VertexElementSemanticType semantic) const
	{
		for (const auto &element : elements)
		{
			// The result points into this tool's own element list, so it must not outlive the
			// tool.
			if (element.semantic == semantic)
			{
				return &element;
			}
		}
		return nullptr;
	}

	std::uint8_t *VertexTool::get_address(const VertexElement &element, std::uint32_t index) const
	{
		// With a stride of 32 and an offset of 12, vertex 2 starts at byte 2 * 32 + 12 = 76.
		return buffers[element.buffer]->get_data() +
			static_cast<std::size_t>(index) * strides[element.buffer] + element.offset;
	}

	Vec4 VertexTool::get_value(VertexElementSemanticType semantic, std::uint32_t index) const
	{
		const auto *element = find_element(semantic);
		if (element == nullptr)
		{
			return {0.0f, 0.0f, 0.0f, 1.0f};
		}
		return get_value(element->type, element->normalized, get_address(*element, index));
	}

	void VertexTool::set_value(VertexElementSemanticType semantic, std::uint32_t index,
		const Vec4 &value)
	{
		const auto *element = find_element(semantic);
		if (element == nullptr)
		{
			return;
		}
		set_value(element->type, element->normalized, value, get_address(*element, index));
	}

	Vec4 VertexTool::get_value(VertexElementType type, bool normalized, const void *address)
	{
		const auto *bytes = static_cast<const std::uint8_t *>(address);
		Vec4 result(0.0f, 0.0f, 0.0f, 1.0f);
		switch (type)
		{
		case VertexElementType::float1:
		case VertexElementType::float2:
		case VertexElementType::float3:
		case VertexElementType::float4:
			// Relies on float1 to float4 having the values 0 to 3. For float3 this copies 12 bytes
			// and leaves w at its default of 1.
			std::memcpy(result.data(), bytes, (static_cast<int>(type) + 1) * sizeof(float));
			return result;
		case VertexElementType::short2:
		case VertexElementType::short4:
		{
			const int count = type == VertexElementType::short2 ? 2 : 4;
			for (int i = 0; i < count; ++i)
			{
				result[i] = read_short(bytes, i, normalized);
			}
			return result;
		}
		case VertexElementType::ubyte4:
			for (int i = 0; i < 4; ++i)
			{
				result[i] = normalized ? bytes[i] / 255.0f : static_cast<float>(bytes[i]);
			}
			return result;
		}
		// Each case returns, so only a type without a case arrives here; the helper never returns,
		// so no result is needed.
		throw_unknown_type(type);
	}

	void VertexTool::set_value(VertexElementType type, bool normalized, const Vec4 &value,
		void *address)
	{
		auto *bytes = static_cast<std::uint8_t *>(address);
		switch (type)
		{
		case VertexElementType::float1:
		case VertexElementType::float2:
		case VertexElementType::float3:
		case VertexElementType::float4:
			// Copying bytes puts no alignment demand on the address, which an element's offset may
			// leave unaligned.
			std::memcpy(bytes, value.data(), (static_cast<int>(type) + 1) * sizeof(float));
			return;
		case VertexElementType::short2:
		case VertexElementType::short4:
		{
			const int count = type == VertexElementType::short2 ? 2 : 4;
			for (int i = 0; i < count; ++i)
			{
				write_short(bytes, i, value[i], normalized);
			}
			return;
		}
		case VertexElementType::ubyte4:
			for (int i = 0; i < 4; ++i)
			{
				write_ubyte(bytes, i, value[i], normalized);
			}
			return;
		}
		throw_unknown_type(type);
	}
}
