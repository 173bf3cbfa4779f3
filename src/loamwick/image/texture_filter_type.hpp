#pragma once

#include "loamwick/core/enum_util.hpp"

#include <cstdint>

namespace loamwick
{
	/// Magnification and minification filters; each value is the OpenGL enumerant.
	enum class TextureFilterType : std::uint32_t
	{
		nearest = 0x2600,
		linear = 0x2601
	};

	/// The name table of `TextureFilterType`.
	struct TextureFilterTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"TextureFilterType";
		/// Fills the table with the filter names.
		static void insert_rows(EnumRows<TextureFilterType> &rows);
	};

	LOAMWICK_ENUM_TRAITS(TextureFilterType, TextureFilterTypeName, EnumElement<TextureFilterType>)

	using TextureFilterUtil = EnumUtil<TextureFilterType, TextureFilterTypeName>;
}
