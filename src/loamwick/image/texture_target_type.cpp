/*
 * Gives each texture target its name and its count of wrapped coordinates.
 */
#include "loamwick/image/texture_target_type.hpp"

namespace loamwick
{
	void TextureTargetTypeName::insert_rows(EnumRows<TextureTargetType, TextureTargetEntry> &rows)
	{
		rows.add({TextureTargetType::texture_1d, L"1d_texture", 1});
		rows.add({TextureTargetType::texture_2d, L"2d_texture", 2});
		rows.add({TextureTargetType::texture_3d, L"3d_texture", 3});
		// The faces of a cube map are two-dimensional, hence 2.
		rows.add({TextureTargetType::cube_map, L"cube_map_texture", 2});
	}
}
