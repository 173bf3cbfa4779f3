#pragma once

#include "loamwick/shader/default_material.hpp"

#include <memory>
#include <string>

namespace loamwick
{
	class Texture;

	/// One texture modulated by the lit vertex colour.
	class SimpleMaterial : public DefaultMaterial
	{
	public:
		/// A material of this name without texture.
		SimpleMaterial(const std::wstring &name, ResourceContext *owner);
		~SimpleMaterial() override;

		std::wstring get_type_name() const override { return L"simple-material"; }

		/// The name of its texture in the texture manager.
		const std::wstring &get_texture_name() const { return texture_name; }
		/// Unloads: the next use fetches the new texture.
		void set_texture_name(const std::wstring &value);
		/// Present while loaded.
		const std::shared_ptr<Texture> &get_texture() const { return texture; }

	protected:
		void do_load() override;
		void do_unload() override;
		void do_save_to_xml(XmlWriter &writer) const override;
		void do_load_from_xml(XmlReader &reader) override;
		void use_texture() override;
		void disable_textures() override;

	private:
		std::wstring texture_name;
		std::shared_ptr<Texture> texture;
	};
}
