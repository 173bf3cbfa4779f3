#pragma once

#include "loamwick/core/enum_util.hpp"

#include <cstdint>

namespace loamwick
{
	/// Blend equations; each value is the OpenGL enumerant.
	enum class BlendModeType : std::uint32_t
	{
		add = 0x8006,
		max = 0x8008,
		min = 0x8007,
		sub = 0x800A,
		rev_sub = 0x800B
	};

	/// The name table of `BlendModeType`.
	struct BlendModeTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"BlendModeType";
		/// Fills the table with the blend equation names.
		static void insert_rows(EnumRows<BlendModeType> &rows);
	};

	LOAMWICK_ENUM_TRAITS(BlendModeType, BlendModeTypeName, EnumElement<BlendModeType>)

	using BlendModeUtil = EnumUtil<BlendModeType, BlendModeTypeName>;

	/// Blend factors; each value is the OpenGL enumerant.
	enum class BlendFunctionType : std::uint32_t
	{
		zero = 0,
		one = 1,
		source_color = 0x0300,
		one_minus_source_color = 0x0301,
		source_alpha = 0x0302,
		one_minus_source_alpha = 0x0303,
		dest_color = 0x0306,
		one_minus_dest_color = 0x0307,
		dest_alpha = 0x0304,
		one_minus_dest_alpha = 0x0305,
		constant_color = 0x8001,
		one_minus_constant_color = 0x8002,
		constant_alpha = 0x8003,
		one_minus_constant_alpha = 0x8004,
		source_alpha_saturate = 0x0308
	};

	/// The name table of `BlendFunctionType`.
	struct BlendFunctionTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"BlendFunctionType";
		/// Fills the table with the blend factor names.
		static void insert_rows(EnumRows<BlendFunctionType> &rows);
	};

	LOAMWICK_ENUM_TRAITS(BlendFunctionType, BlendFunctionTypeName, EnumElement<BlendFunctionType>)

	using BlendFunctionUtil = EnumUtil<BlendFunctionType, BlendFunctionTypeName>;
}
