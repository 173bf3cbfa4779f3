#pragma once

#include <memory>
#include <string>

namespace loamwick
{
	class ResourceContext;
	class Texture;

	/// The named texture from the owner's texture manager; fails when there is no owner or no
	/// such texture.
	std::shared_ptr<Texture> get_owner_texture(ResourceContext *owner, const std::wstring &name,
		const std::wstring &resource_name);

	/// Selects the texture unit and enables the texture's target.
	void enable_texture(unsigned unit, const Texture &texture);
	/// Selects the texture unit and disables the texture's target.
	void disable_texture(unsigned unit, const Texture &texture);
}
