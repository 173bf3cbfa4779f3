#pragma once

#include "loamwick/core/enum_util.hpp"

#include <cstdint>

namespace loamwick
{
	/// Texture targets; each value is the OpenGL enumerant.
	enum class TextureTargetType : std::uint32_t
	{
		texture_1d = 0x0DE0,
		texture_2d = 0x0DE1,
		texture_3d = 0x806F,
		cube_map = 0x8513
	};

	struct TextureTargetEntry
	{
		TextureTargetType value;
		std::wstring name;
		/// Dimensions that have a wrap mode.
		std::uint32_t dimensions;
	};

	struct TextureTargetTypeName
	{
		static constexpr const wchar_t *name = L"TextureTargetType";
		static void insert_rows(EnumRows<TextureTargetType, TextureTargetEntry> &rows);
	};

	LOAMWICK_ENUM_TRAITS(TextureTargetType, TextureTargetTypeName, TextureTargetEntry)

	using TextureTargetUtil = EnumUtil<TextureTargetType, TextureTargetTypeName, TextureTargetEntry>;

	inline std::uint32_t get_wrap_dimensions(TextureTargetType target)
	{
		return TextureTargetUtil::get_data(target).dimensions;
	}
}
