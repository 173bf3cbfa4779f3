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

	/// A row of the target table: the value and its name.
	struct TextureTargetEntry
	{
		/// The target.
		TextureTargetType value;
		/// Its name in XML.
		std::wstring name;
		/// Dimensions that have a wrap mode.
		std::uint32_t dimensions;
	};

	/// The name table of `TextureTargetType`.
	struct TextureTargetTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"TextureTargetType";
		/// Fills the table with the target names.
		static void insert_rows(EnumRows<TextureTargetType, TextureTargetEntry> &rows);
	};

	LOAMWICK_ENUM_TRAITS(TextureTargetType, TextureTargetTypeName, TextureTargetEntry)

	using TextureTargetUtil = EnumUtil<TextureTargetType, TextureTargetTypeName, TextureTargetEntry>;

	inline std::uint32_t get_wrap_dimensions(TextureTargetType target)
	{
		return TextureTargetUtil::get_data(target).dimensions;
	}
}
