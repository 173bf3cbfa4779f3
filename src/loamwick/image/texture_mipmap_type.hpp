#pragma once

#include "loamwick/core/enum_util.hpp"

#include <cstdint>

namespace loamwick
{
	/// How texels are taken from the mipmap levels: not at all, from the nearest or from the two
	/// nearest levels.
	enum class TextureMipmapType : std::uint32_t
	{
		none = 0,
		nearest = 1,
		linear = 2
	};

	/// The name table of `TextureMipmapType`.
	struct TextureMipmapTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"TextureMipmapType";
		/// Fills the table with the mipmap filter names.
		static void insert_rows(EnumRows<TextureMipmapType> &rows);
	};

	LOAMWICK_ENUM_TRAITS(TextureMipmapType, TextureMipmapTypeName, EnumElement<TextureMipmapType>)

	using TextureMipmapTypeUtil = EnumUtil<TextureMipmapType, TextureMipmapTypeName>;
}
