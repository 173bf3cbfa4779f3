#pragma once

#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/shader/shader_light_data.hpp"

#include <memory>

namespace loamwick
{
	class ShaderMaterial;

	/// Keeps the chosen lights packed to the front of the light arrays that the automatic
	/// shader parameters read, with object-space positions and colours seen on the surface.
	class ShaderLightBuffer : public LightBuffer
	{
	public:
		/// The material, or the member a compound selects, must be a shader material.
		explicit ShaderLightBuffer(const std::shared_ptr<Material> &material);
		~ShaderLightBuffer() override;

		std::wstring get_type_name() const override { return L"shader light buffer"; }
		/// The number of floats in the light data while loaded.
		std::uint32_t get_memory_size() const override;

		/// After a full set-up for the pass: whether the next draw call of the same material can
		/// keep the program with its constants, textures and scene and surface values, and
		/// take `use_after` instead of `use`.
		bool can_be_followed(RenderPassType pass) const;
		/// Instead of `use`, right after `previous`, whose material is this buffer's, was used
		/// for the pass: sends only the transform and light values that differ from those of
		/// `previous` and its object's transform.
		void use_after(const ShaderLightBuffer &previous, const SceneShaderData &scene_data,
			RenderPassType pass, ObjectTransform transform, ObjectTransform previous_transform);

		/// Null until loaded.
		const ShaderLightData *get_light_data() const { return light_data.get(); }
		/// The number of lights sent, the filled slots.
		std::uint32_t get_light_count() const { return light_count; }
		/// The shader material it drives.
		ShaderMaterial &get_shader_material() const { return *shader_material; }

	protected:
		void do_load() override;
		void do_unload() override;
		void update_light_data(ObjectTransform transform) override;
		void do_use_scene_and_light_data(const SceneShaderData &scene_data, RenderPassType pass,
			ObjectTransform transform) override;

	private:
		void clear_entry(std::size_t index);

		ShaderMaterial *shader_material;
		std::unique_ptr<ShaderLightData> light_data;
		std::uint32_t light_count = 0;
	};
}
