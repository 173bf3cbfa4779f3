/*
 * Gives each cube face its text in the name table, in the order of the OpenGL values 0x8515 to
 * 0x851A.
 */
#include "loamwick/image/cube_face_type.hpp"

namespace loamwick
{
	void CubeFaceTypeName::insert_rows(EnumRows<CubeFaceType> &rows)
	{
		rows.add({CubeFaceType::positive_x, L"positive_x"});
		rows.add({CubeFaceType::negative_x, L"negative_x"});
		rows.add({CubeFaceType::positive_y, L"positive_y"});
		rows.add({CubeFaceType::negative_y, L"negative_y"});
		rows.add({CubeFaceType::positive_z, L"positive_z"});
		rows.add({CubeFaceType::negative_z, L"negative_z"});
	}
}
