/*
 * Ties the five OpenGL wrap modes to names spelled like their enumerators, for lookup through
 * TextureWrapUtil.
 */
#include "loamwick/image/texture_wrap_type.hpp"

namespace loamwick
{
	void TextureWrapTypeName::insert_rows(EnumRows<TextureWrapType> &rows)
	{
		rows.add({TextureWrapType::repeat, L"repeat"});
		rows.add({TextureWrapType::clamp, L"clamp"});
		rows.add({TextureWrapType::clamp_to_edge, L"clamp_to_edge"});
		rows.add({TextureWrapType::mirrored_repeat, L"mirrored_repeat"});
		rows.add({TextureWrapType::clamp_to_border, L"clamp_to_border"});
	}
}
