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

	struct TextureFilterTypeName
	{
		static constexpr const wchar_t *name = L"TextureFilterType";
		static void insert_rows(EnumRows<TextureFilterType> &rows);
	};

	LOAMWICK_ENUM_TRAITS(TextureFilterType, TextureFilterTypeName, EnumElement<TextureFilterType>)

	using TextureFilterUtil = EnumUtil<TextureFilterType, TextureFilterTypeName>;
}
