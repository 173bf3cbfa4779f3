/*
 * Lists the three ways of sampling mipmap levels under the names used for them.
 */
#include "loamwick/image/texture_mipmap_type.hpp"

namespace loamwick
{
	void TextureMipmapTypeName::insert_rows(EnumRows<TextureMipmapType> &rows)
	{
		rows.add({TextureMipmapType::none, L"none"});
		rows.add({TextureMipmapType::nearest, L"nearest"});
		rows.add({TextureMipmapType::linear, L"linear"});
	}
}
