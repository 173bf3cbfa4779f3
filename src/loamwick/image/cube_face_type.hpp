#pragma once

#include "loamwick/core/enum_util.hpp"

#include <cstdint>

namespace loamwick
{
	/// The six faces of a cube map; each value is the OpenGL enumerant of the face's target.
	enum class CubeFaceType : std::uint32_t
	{
		positive_x = 0x8515,
		negative_x = 0x8516,
		positive_y = 0x8517,
		negative_y = 0x8518,
		positive_z = 0x8519,
		negative_z = 0x851A
	};

	/// The name table of `CubeFaceType`.
	struct CubeFaceTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"CubeFaceType";
		/// Fills the table with the face names.
		static void insert_rows(EnumRows<CubeFaceType> &rows);
	};

	LOAMWICK_ENUM_TRAITS(CubeFaceType, CubeFaceTypeName, EnumElement<CubeFaceType>)

	using CubeFaceUtil = EnumUtil<CubeFaceType, CubeFaceTypeName>;
}
