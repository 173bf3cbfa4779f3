#pragma once

#include "loamwick/core/enum_util.hpp"

#include <cstdint>

namespace loamwick
{
	/// How one vertex attribute is stored.
	enum class VertexElementType : int
	{
		float1 = 0,
		float2 = 1,
		float3 = 2,
		float4 = 3,
		short2 = 4,
		short4 = 5,
		ubyte4 = 6
	};

	struct VertexElementEntry
	{
		VertexElementType value;
		std::wstring name;
		std::int32_t size;
		std::int32_t count;
		std::uint32_t gl_type;
	};

	struct VertexElementTypeName
	{
		static constexpr const wchar_t *name = L"VertexElementType";
		static void insert_rows(EnumRows<VertexElementType, VertexElementEntry> &rows);
	};

	LOAMWICK_ENUM_TRAITS(VertexElementType, VertexElementTypeName, VertexElementEntry)

	using VertexElementTypeUtil =
		EnumUtil<VertexElementType, VertexElementTypeName, VertexElementEntry>;
}
