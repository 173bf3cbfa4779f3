/*
 * Reads compound materials from XML and creates materials by name for callers in code. Unless
 * compounds are kept, the quality is settled while reading: a later change of the setting doesn't
 * swap the stored member.
 */
#include "loamwick/shader/material_manager.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/shader/complex_material.hpp"
#include "loamwick/shader/compound_material.hpp"
#include "loamwick/shader/shader_material.hpp"
#include "loamwick/shader/simple_material.hpp"

namespace loamwick
{
	ResourceManager::ResourcePtr MaterialManager::load_resource(XmlReader &reader)
	{
		const auto name = reader.get_name();
		if (!is_resource_element(name))
		{
			throw internal_error(format_message(L"Unkown resource '%1%'.", name));
		}
		auto compound = std::make_shared<CompoundMaterial>(reader, &get_owner());
		if (keep_compound)
		{
			return compound;
		}
		// The returned pointer keeps the selected member alive; the compound is destroyed on
		// return and gives up its hold on the others.
		return compound->get_material();
	}

	std::shared_ptr<Material> MaterialManager::get_material(const std::wstring &name) const
	{
		// The cast is unchecked and relies on the stored resources being materials, which holds
		// for what load_resource and create supply.
		return std::static_pointer_cast<Material>(get_resource(name));
	}

	template <typename T>
	std::shared_ptr<T> MaterialManager::create(const std::wstring &name)
	{
		// The caller gets this new object even if the name was taken and another material stays
		// stored under it.
		auto material = std::make_shared<T>(name, &get_owner());
		add_resource(material);
		return material;
	}

	std::shared_ptr<SimpleMaterial> MaterialManager::create_simple_material(const std::wstring &name)
	{
		return create<SimpleMaterial>(name);
	}

	std::shared_ptr<ComplexMaterial> MaterialManager::create_complex_material(
		const std::wstring &name)
	{
		return create<ComplexMaterial>(name);
	}

	std::shared_ptr<ShaderMaterial> MaterialManager::create_shader_material(const std::wstring &name)
	{
		return create<ShaderMaterial>(name);
	}

	std::shared_ptr<CompoundMaterial> MaterialManager::create_compound_material(
		const std::wstring &name)
	{
		return create<CompoundMaterial>(name);
	}
}
