/*
 * Fetches a material's texture through its owner and switches texture targets on and off per unit.
 * Both switching functions leave the given unit active, so texture calls that follow act on it.
 */
#include "loamwick/shader/material_textures.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/texture.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/resource/resource_context.hpp"

namespace loamwick
{
	std::shared_ptr<Texture> get_owner_texture(ResourceContext *owner, const std::wstring &name,
		const std::wstring &resource_name)
	{
		// The resource name serves only this message, to show which material failed.
		if (owner == nullptr || !owner->get_texture_manager())
		{
			throw internal_error(
				format_message(L"Resource '%1%' has no texture manager.", resource_name));
		}
		return owner->get_texture_manager()->get_texture(name);
	}

	void enable_texture(unsigned unit, const Texture &texture)
	{
		// Must come first, because glEnable acts on the active unit for texture targets.
		gl::glActiveTexture(GL_TEXTURE0 + unit);
		glEnable(static_cast<GLenum>(texture.get_target()));
	}

	void disable_texture(unsigned unit, const Texture &texture)
	{
		gl::glActiveTexture(GL_TEXTURE0 + unit);
		glDisable(static_cast<GLenum>(texture.get_target()));
	}
}
