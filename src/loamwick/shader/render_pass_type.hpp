#pragma once

#include "loamwick/core/enum_util.hpp"

namespace loamwick
{
	/// The passes a material can be drawn in; the two receiver passes are the lit ones.
	enum class RenderPassType : int
	{
		selection = 0,
		shadow_caster = 1,
		shadow_reciever = 2,
		no_shadow_reciever = 3
	};

	/// The name table of `RenderPassType`.
	struct RenderPassTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"RenderPassType";
		/// Fills the table with the pass names.
		static void insert_rows(EnumRows<RenderPassType> &rows);
	};

	LOAMWICK_ENUM_TRAITS(RenderPassType, RenderPassTypeName, EnumElement<RenderPassType>)

	using RenderPassTypeUtil = EnumUtil<RenderPassType, RenderPassTypeName>;

	inline constexpr std::size_t render_pass_count = 4;
}
