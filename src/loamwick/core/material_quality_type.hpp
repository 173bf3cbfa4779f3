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

	struct MaterialQualityTypeName
	{
		static constexpr const wchar_t *name = L"MaterialQualityType";
		static void insert_rows(EnumRows<MaterialQualityType> &rows);
	};

	LOAMWICK_ENUM_TRAITS(MaterialQualityType, MaterialQualityTypeName,
		EnumElement<MaterialQualityType>)

	using MaterialQualityUtil = EnumUtil<MaterialQualityType, MaterialQualityTypeName>;
}
