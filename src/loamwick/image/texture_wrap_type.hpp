#pragma once

#include "loamwick/core/enum_util.hpp"

#include <cstdint>

namespace loamwick
{
	/// Wrap modes of texture coordinates; each value is the OpenGL enumerant.
	enum class TextureWrapType : std::uint32_t
	{
		repeat = 0x2901,
		clamp = 0x2900,
		clamp_to_edge = 0x812F,
		mirrored_repeat = 0x8370,
		clamp_to_border = 0x812D
	};

	/// The name table of `TextureWrapType`.
	struct TextureWrapTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"TextureWrapType";
		/// Fills the table with the wrap mode names.
		static void insert_rows(EnumRows<TextureWrapType> &rows);
	};

	LOAMWICK_ENUM_TRAITS(TextureWrapType, TextureWrapTypeName, EnumElement<TextureWrapType>)

	using TextureWrapUtil = EnumUtil<TextureWrapType, TextureWrapTypeName>;
}
