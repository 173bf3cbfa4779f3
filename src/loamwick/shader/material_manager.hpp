#pragma once

#include "loamwick/resource/resource_manager.hpp"

#include <memory>
#include <string>

namespace loamwick
{
	class ComplexMaterial;
	class CompoundMaterial;
	class Material;
	class ShaderMaterial;
	class SimpleMaterial;

	/// The materials of the "materials" resource list, one "compound-material" element each.
	/// Unless told to keep them, it stores in place of each compound the member the configured
	/// material quality selects, so that everyone else sees plain materials.
	class MaterialManager : public ResourceManager
	{
	public:
		/// A manager without materials for the context.
		explicit MaterialManager(ResourceContext &owner) : ResourceManager(owner) {}

		std::wstring get_list_name() const override { return L"materials"; }
		ResourcePtr load_resource(XmlReader &reader) override;
		bool is_resource_element(const std::wstring &name) const override
		{
			return name == L"compound-material";
		}

		/// The material of the name, a compound's selected member unless compounds are kept; an
		/// unknown name fails with item_not_found.
		std::shared_ptr<Material> get_material(const std::wstring &name) const;
		/// A new simple material, stored unless the name is taken (see `add_resource`).
		std::shared_ptr<SimpleMaterial> create_simple_material(const std::wstring &name);
		/// A new complex material, stored unless the name is taken (see `add_resource`).
		std::shared_ptr<ComplexMaterial> create_complex_material(const std::wstring &name);
		/// A new shader material, stored unless the name is taken (see `add_resource`).
		std::shared_ptr<ShaderMaterial> create_shader_material(const std::wstring &name);
		/// A new compound material, stored unless the name is taken (see `add_resource`).
		std::shared_ptr<CompoundMaterial> create_compound_material(const std::wstring &name);

		/// Whether compounds are stored as they are rather than as their selected member.
		bool get_keep_compound() const { return keep_compound; }
		/// Sets whether compounds read from now on are stored as they are.
		void set_keep_compound(bool value) { keep_compound = value; }

	private:
		template <typename T>
		std::shared_ptr<T> create(const std::wstring &name);

		bool keep_compound = false;
	};
}
