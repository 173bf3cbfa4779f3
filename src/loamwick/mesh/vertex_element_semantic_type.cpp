/*
 * Fills the table that gives each vertex semantic its name, shader location and normalized flag,
 * from which elements are completed.
 */
#include "loamwick/mesh/vertex_element_semantic_type.hpp"

namespace loamwick
{
	void VertexElementSemanticTypeName::insert_rows(
		EnumRows<VertexElementSemanticType, VertexElementSemanticEntry> &rows)
	{
		using S = VertexElementSemanticType;
		// The location is not the enumeration value: normal has value 1 but location 2.
		rows.add({S::position, L"position", 0, false});
		rows.add({S::matrix_weight, L"matrix_weight", 1, true});
		rows.add({S::normal, L"normal", 2, true});
		rows.add({S::color, L"color", 3, true});
		rows.add({S::secondary_color, L"secondary_color", 4, true});
		rows.add({S::terrain, L"terrain", 5, true});
		rows.add({S::matrix_index, L"matrix_index", 6, false});
		rows.add({S::tangent, L"tangent", 7, true});
		rows.add({S::texture_coordinate_0, L"texture_coordinate_0", 8, false});
		rows.add({S::texture_coordinate_1, L"texture_coordinate_1", 9, false});
	}
}
