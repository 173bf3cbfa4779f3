/*
 * Ties each blend equation and blend factor to its text in the name tables; an enumerator added to
 * the header needs a row here too, since nothing derives the text from it.
 */
#include "loamwick/image/blend_mode_type.hpp"

namespace loamwick
{
	void BlendModeTypeName::insert_rows(EnumRows<BlendModeType> &rows)
	{
		rows.add({BlendModeType::add, L"add"});
		rows.add({BlendModeType::max, L"max"});
		rows.add({BlendModeType::min, L"min"});
		rows.add({BlendModeType::sub, L"sub"});
		rows.add({BlendModeType::rev_sub, L"rev_sub"});
	}

	// The rows keep the header's order, where the dest_color pair precedes the dest_alpha pair
	// although its OpenGL values are higher (0x0306 against 0x0304).
	void BlendFunctionTypeName::insert_rows(EnumRows<BlendFunctionType> &rows)
	{
		using F = BlendFunctionType;
		rows.add({F::zero, L"zero"});
		rows.add({F::one, L"one"});
		rows.add({F::source_color, L"source_color"});
		rows.add({F::one_minus_source_color, L"one_minus_source_color"});
		rows.add({F::source_alpha, L"source_alpha"});
		rows.add({F::one_minus_source_alpha, L"one_minus_source_alpha"});
		rows.add({F::dest_color, L"dest_color"});
		rows.add({F::one_minus_dest_color, L"one_minus_dest_color"});
		rows.add({F::dest_alpha, L"dest_alpha"});
		rows.add({F::one_minus_dest_alpha, L"one_minus_dest_alpha"});
		rows.add({F::constant_color, L"constant_color"});
		rows.add({F::one_minus_constant_color, L"one_minus_constant_color"});
		rows.add({F::constant_alpha, L"constant_alpha"});
		rows.add({F::one_minus_constant_alpha, L"one_minus_constant_alpha"});
		rows.add({F::source_alpha_saturate, L"source_alpha_saturate"});
	}
}
