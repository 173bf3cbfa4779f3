#pragma once

#include "loamwick/core/enum_util.hpp"

#include <cstdint>

namespace loamwick
{
	/// What a vertex attribute means. Each semantic has a fixed generic attribute location that
	/// shader programs bind their inputs of the same name to.
	enum class VertexElementSemanticType : int
	{
		position = 0,
		normal = 1,
		color = 2,
		secondary_color = 3,
		matrix_weight = 4,
		matrix_index = 5,
		texture_coordinate_0 = 6,
		texture_coordinate_1 = 7,
		tangent = 8,
		terrain = 9
	};

	/// A row of the semantic table: the value, its name and how shaders see it.
	struct VertexElementSemanticEntry
	{
		/// The semantic.
		VertexElementSemanticType value;
		/// Its name in XML.
		std::wstring name;
		/// Its fixed attribute location in shaders.
		std::int32_t location;
		/// Whether integer data of it is read as 0 to 1.
		bool normalized;
	};

	/// The name table of `VertexElementSemanticType`.
	struct VertexElementSemanticTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"VertexElementSemanticType";
		/// Fills the table with the semantic names.
		static void insert_rows(
			EnumRows<VertexElementSemanticType, VertexElementSemanticEntry> &rows);
	};

	LOAMWICK_ENUM_TRAITS(VertexElementSemanticType, VertexElementSemanticTypeName,
		VertexElementSemanticEntry)

	using VertexElementSemanticTypeUtil = EnumUtil<VertexElementSemanticType,
		VertexElementSemanticTypeName, VertexElementSemanticEntry>;
}
