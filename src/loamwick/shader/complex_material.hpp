#pragma once

#include "loamwick/shader/default_material.hpp"

#include <memory>
#include <string>

namespace loamwick
{
	class Texture;

	/// Two textures blended by the vertex colour's alpha (weight 1 − alpha on the first) with
	/// the texture combiners of units 0 and 1, modulated by the vertex colour; the first
	/// texture's alpha is kept.
	class ComplexMaterial : public DefaultMaterial
	{
	public:
		/// A material of this name without textures.
		ComplexMaterial(const std::wstring &name, ResourceContext *owner);
		~ComplexMaterial() override;

		std::wstring get_type_name() const override { return L"complex-material"; }

		/// The name of the texture on unit 0.
		const std::wstring &get_first_texture_name() const { return first_texture_name; }
		/// The name of the texture on unit 1.
		const std::wstring &get_second_texture_name() const { return second_texture_name; }
		/// These unload: the next use fetches the new textures.
		void set_first_texture_name(const std::wstring &value);
		/// Names the texture on unit 1; unloads.
		void set_second_texture_name(const std::wstring &value);
		/// The texture on unit 0, present while loaded.
		const std::shared_ptr<Texture> &get_first_texture() const { return first_texture; }
		/// The texture on unit 1, present while loaded.
		const std::shared_ptr<Texture> &get_second_texture() const { return second_texture; }

	protected:
		void do_load() override;
		void do_unload() override;
		void do_save_to_xml(XmlWriter &writer) const override;
		void do_load_from_xml(XmlReader &reader) override;
		void use_texture() override;
		void disable_textures() override;

	private:
		std::wstring first_texture_name;
		std::wstring second_texture_name;
		std::shared_ptr<Texture> first_texture;
		std::shared_ptr<Texture> second_texture;
	};
}
