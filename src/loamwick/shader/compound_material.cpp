/*
 * Holds at most one material per quality level and forwards drawing to the one the owner's
 * settings select. The choice is made afresh on each call, so use_pass and unuse reach the same
 * member only while the setting and the slots stay unchanged between them. Reading from XML takes
 * the shared name, blend, surface and flags first, then goes through the qualities and copies the
 * shared values, apart from the name, over each member just read.
 */
#include "loamwick/shader/compound_material.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/shader/complex_material.hpp"
#include "loamwick/shader/shader_material.hpp"
#include "loamwick/shader/simple_material.hpp"

namespace loamwick
{
	CompoundMaterial::CompoundMaterial(const std::wstring &name, ResourceContext *owner)
		: Material(name, owner)
	{
	}

	CompoundMaterial::CompoundMaterial(XmlReader &reader, ResourceContext *owner)
		: Material(L"", owner)
	{
		// The name starts out empty and is set from the XML before the members are created with
		// it.
		load_xml(reader);
	}

	CompoundMaterial::~CompoundMaterial()
	{
		// Virtual calls from a base destructor no longer reach this class, so unloading has to
		// start here, while the slots still exist.
		unload();
	}

	std::uint32_t CompoundMaterial::get_memory_size() const
	{
		std::uint32_t size = 0;
		for (const auto &member : sub_materials)
		{
			if (member)
			{
				size += member->get_memory_size();
			}
		}
		return size;
	}

	std::shared_ptr<LightBuffer> CompoundMaterial::create_light_buffer(
		const std::shared_ptr<Material> &material)
	{
		return get_material()->create_light_buffer(material);
	}

	void CompoundMaterial::use_pass(RenderPassType pass)
	{
		get_material()->use_pass(pass);
	}

	void CompoundMaterial::unuse()
	{
		get_material()->unuse();
	}

	const std::shared_ptr<Material> &CompoundMaterial::get_material() const
	{
		if (get_owner() == nullptr)
		{
			throw internal_error(
				format_message(L"Resource '%1%' has no quality settings.", get_name()));
		}
		const auto configured = get_owner()->get_quality_settings().get_material_quality();
		// Counts down from the configured level: with level 2 configured and only slot 0 filled,
		// slots 2, 1 and 0 are tried and slot 0 is returned. Higher slots are not tried, so a lone
		// member in slot 2 fails at level 1. The counter is signed because the loop ends at -1.
		for (auto quality = static_cast<int>(MaterialQualityUtil::get_data(configured).value);
			 quality >= 0; --quality)
		{
			const auto &member = sub_materials[static_cast<std::size_t>(quality)];
			if (member)
			{
				return member;
			}
		}
		throw item_not_found(format_message(L"Can`t find material quality '%1%' in material '%2%'.",
								 configured, get_name()));
	}

	const std::shared_ptr<Material> &CompoundMaterial::get_sub_material(
		MaterialQualityType quality) const
	{
		// The result is dropped; the lookup is there to reject a value without a row, as the array
		// index itself is not checked.
		MaterialQualityUtil::get_data(quality);
		return sub_materials[static_cast<std::size_t>(quality)];
	}

	void CompoundMaterial::set_sub_material(MaterialQualityType quality,
		const std::shared_ptr<Material> &material)
	{
		MaterialQualityUtil::get_data(quality);
		sub_materials[static_cast<std::size_t>(quality)] = material;
	}

	std::shared_ptr<Material> CompoundMaterial::load_material(XmlReader &reader) const
	{
		const auto name = reader.get_name();
		if (name == L"shader-material")
		{
			return std::make_shared<ShaderMaterial>(get_name(), get_owner());
		}
		if (name == L"simple-material")
		{
			return std::make_shared<SimpleMaterial>(get_name(), get_owner());
		}
		if (name == L"complex-material")
		{
			return std::make_shared<ComplexMaterial>(get_name(), get_owner());
		}
		throw internal_error(format_message(L"Unkown resource '%1%'.", name));
	}

	void CompoundMaterial::do_unload()
	{
		// Members of other levels may have been loaded under an earlier setting, so the loop
		// covers all slots and not just the selected one.
		for (const auto &member : sub_materials)
		{
			if (member)
			{
				member->unload();
			}
		}
	}

	void CompoundMaterial::hand_down(Material &member) const
	{
		member.set_blend(get_blend());
		member.set_surface(get_surface());
		member.set_reflection(is_reflection());
		member.set_shadow_caster(is_shadow_caster());
	}

	void CompoundMaterial::do_load_from_xml(XmlReader &reader)
	{
		set_name(reader.read_value<std::wstring>(L"name"));
		BlendState blend;
		blend.load_xml(reader);
		set_blend(blend);
		MaterialSurface surface;
		surface.load_xml(reader);
		set_surface(surface);
		set_reflection(reader.read_value<bool>(L"reflection"));
		set_shadow_caster(reader.read_value<bool>(L"shadow_caster"));
		reader.read_element_start(L"qualities");
		for (const auto &row : MaterialQualityUtil::rows())
		{
			load_quality(reader, row.value);
		}
		reader.read_element_end();
	}

	void CompoundMaterial::load_quality(XmlReader &reader, MaterialQualityType quality)
	{
		reader.read_element_start(MaterialQualityUtil::get_str(quality));
		// A quality without a member is legal: returning here skips the assignment below, so the
		// slot keeps what it held.
		if (reader.is_empty_element())
		{
			return;
		}
		reader.read();
		if (reader.is_element_end())
		{
			return;
		}
		if (!reader.is_element())
		{
			throw io_error(format_message(L"Expected an element node, but found node '%1%' at line "
										  L"%2% colum %3%.",
							   reader.get_name(), reader.get_line(), reader.get_column()));
		}
		auto member = load_material(reader);
		member->load_xml(reader);
		// Comes after load_xml so that the compound's values replace those the member read. The
		// slot is filled last, so a failing read leaves it as it was.
		hand_down(*member);
		sub_materials[static_cast<std::size_t>(quality)] = member;
		reader.read_element_end();
	}

	void CompoundMaterial::do_save_to_xml(XmlWriter &writer) const
	{
		writer.write_element(L"name", get_name());
		get_blend().save_xml(writer);
		get_surface().save_xml(writer);
		writer.write_value(L"reflection", is_reflection());
		writer.write_value(L"shadow_caster", is_shadow_caster());
		writer.start_element(L"qualities");
		// An empty slot still gets its element, because load_quality expects a start tag for each
		// row of the table.
		for (const auto &row : MaterialQualityUtil::rows())
		{
			writer.start_element(row.name);
			if (const auto &member = sub_materials[static_cast<std::size_t>(row.value)])
			{
				member->save_xml(writer);
			}
			writer.end_element();
		}
		writer.end_element();
	}
}
