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

	/// A row of the type table: the value, its name and its layout.
	struct VertexElementEntry
	{
		/// The type.
		VertexElementType value;
		/// Its name in XML.
		std::wstring name;
		/// Bytes of one attribute.
		std::int32_t size;
		/// Components of one attribute.
		std::int32_t count;
		/// The OpenGL component type.
		std::uint32_t gl_type;
	};

	/// The name table of `VertexElementType`.
	struct VertexElementTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"VertexElementType";
		/// Fills the table with the type names and layouts.
		static void insert_rows(EnumRows<VertexElementType, VertexElementEntry> &rows);
	};

	LOAMWICK_ENUM_TRAITS(VertexElementType, VertexElementTypeName, VertexElementEntry)

	using VertexElementTypeUtil =
		EnumUtil<VertexElementType, VertexElementTypeName, VertexElementEntry>;
}
