/*
 * Pairs the two texture filters with the lowercase names kept in their table.
 */
#include "loamwick/image/texture_filter_type.hpp"

namespace loamwick
{
	void TextureFilterTypeName::insert_rows(EnumRows<TextureFilterType> &rows)
	{
		rows.add({TextureFilterType::nearest, L"nearest"});
		rows.add({TextureFilterType::linear, L"linear"});
	}
}
