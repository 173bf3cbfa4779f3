#pragma once

#include "loamwick/scene/light_buffer.hpp"

namespace loamwick
{
	class DefaultMaterial;

	/// Feeds the chosen lights to the fixed-function pipeline, slot i as GL_LIGHT0 + i.
	class DefaultLightBuffer : public LightBuffer
	{
	public:
		/// The material, or the member a compound selects, must be a simple or complex material.
		explicit DefaultLightBuffer(const std::shared_ptr<Material> &material);
		~DefaultLightBuffer() override;

		std::wstring get_type_name() const override { return L"default light buffer"; }
		std::uint32_t get_memory_size() const override { return 0; }

		/// The fixed-function material it drives.
		DefaultMaterial &get_default_material() const { return *default_material; }

	protected:
		void do_load() override {}
		void do_unload() override {}
		void update_light_data(ObjectTransform) override {}
		void do_use_scene_and_light_data(const SceneShaderData &scene_data, RenderPassType pass,
			ObjectTransform transform) override;

	private:
		/// While the model-view matrix holds the camera view, so positions are world coordinates.
		void set_up_lights() const;

		DefaultMaterial *default_material;
	};
}
