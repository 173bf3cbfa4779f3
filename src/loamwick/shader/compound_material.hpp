#pragma once

#include "loamwick/core/material_quality_type.hpp"
#include "loamwick/shader/material.hpp"

#include <array>
#include <memory>

namespace loamwick
{
	/// Up to one material per material quality; the configured quality selects the one that
	/// draws. The compound's name, blend, surface and flags are handed to every member.
	class CompoundMaterial : public Material
	{
	public:
		/// The number of material qualities: low, medium and high.
		static constexpr std::size_t quality_count = 3;

		/// A compound of this name without members.
		CompoundMaterial(const std::wstring &name, ResourceContext *owner);
		/// Reads the "compound-material" element with its members.
		CompoundMaterial(XmlReader &reader, ResourceContext *owner);
		~CompoundMaterial() override;

		std::wstring get_type_name() const override { return L"compound-material"; }
		/// The sum over the members.
		std::uint32_t get_memory_size() const override;

		std::shared_ptr<LightBuffer> create_light_buffer(
			const std::shared_ptr<Material> &material) override;
		void use_pass(RenderPassType pass) override;
		void unuse() override;

		/// The member of the configured quality or, failing that, of the next lower one that has
		/// a member.
		const std::shared_ptr<Material> &get_material() const;
		/// A new member of the kind the reader's current element names, with the compound's
		/// name and owner; nothing is read.
		std::shared_ptr<Material> load_material(XmlReader &reader) const;

		/// Empty when the quality has no member.
		const std::shared_ptr<Material> &get_sub_material(MaterialQualityType quality) const;
		/// Sets the member of the quality; an empty one removes it.
		void set_sub_material(MaterialQualityType quality, const std::shared_ptr<Material> &material);

	protected:
		void do_load() override {}
		void do_unload() override;
		void do_use() override {}
		void do_save_to_xml(XmlWriter &writer) const override;
		void do_load_from_xml(XmlReader &reader) override;

	private:
		void load_quality(XmlReader &reader, MaterialQualityType quality);
		void hand_down(Material &member) const;

		std::array<std::shared_ptr<Material>, quality_count> sub_materials;
	};
}
