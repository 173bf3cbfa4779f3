/*
 * Fills the name table that pairs each material quality with its lower-case text.
 */
#include "loamwick/core/material_quality_type.hpp"

namespace loamwick
{
	void MaterialQualityTypeName::insert_rows(EnumRows<MaterialQualityType> &rows)
	{
		rows.add({MaterialQualityType::low, L"low"});
		rows.add({MaterialQualityType::medium, L"medium"});
		rows.add({MaterialQualityType::high, L"high"});
	}
}
