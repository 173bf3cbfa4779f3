#pragma once

#include "loamwick/core/enum_util.hpp"

namespace loamwick
{
	/// How elaborate materials are; the configuration picks one and compound materials follow it.
	enum class MaterialQualityType : int
	{
		low = 0,
		medium = 1,
		high = 2
	};

	/// The name table of `MaterialQualityType`.
	struct MaterialQualityTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"MaterialQualityType";
		/// Fills the table with the quality names of "config.xml".
		static void insert_rows(EnumRows<MaterialQualityType> &rows);
	};

	LOAMWICK_ENUM_TRAITS(MaterialQualityType, MaterialQualityTypeName,
		EnumElement<MaterialQualityType>)

	using MaterialQualityUtil = EnumUtil<MaterialQualityType, MaterialQualityTypeName>;
}
