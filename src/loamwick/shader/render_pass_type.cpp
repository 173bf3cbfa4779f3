/*
 * Pairs each render pass with its text form, which is spelled exactly like the enumerator, in the
 * enumeration's order.
 */
#include "loamwick/shader/render_pass_type.hpp"

namespace loamwick
{
	void RenderPassTypeName::insert_rows(EnumRows<RenderPassType> &rows)
	{
		rows.add({RenderPassType::selection, L"selection"});
		rows.add({RenderPassType::shadow_caster, L"shadow_caster"});
		rows.add({RenderPassType::shadow_reciever, L"shadow_reciever"});
		rows.add({RenderPassType::no_shadow_reciever, L"no_shadow_reciever"});
	}
}
