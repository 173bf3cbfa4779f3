#pragma once

#include "loamwick/resource/buffer.hpp"
#include "loamwick/scene/light_manager.hpp"
#include "loamwick/shader/object_transform.hpp"
#include "loamwick/shader/render_pass_type.hpp"

#include <cstdint>
#include <memory>

namespace loamwick
{
	class Material;
	struct SceneShaderData;

	/// Joins one sub-mesh's material to the lights chosen for that sub-mesh and sets both up for
	/// each draw call. The material creates it; the buffer keeps the lights it was given, even
	/// lights switched off or deleted since, until the next `update_lights`.
	class LightBuffer : public Buffer
	{
	public:
		/// A buffer that drives material (a material, or a compound that forwards to one) and holds
		/// no lights yet.
		explicit LightBuffer(const std::shared_ptr<Material> &material);

		/// Chooses up to eight lights for the sub-mesh's box (in mesh coordinates) under the
		/// object's transform, and prepares them for drawing.
		void update_lights(const AxisAlignedBox &box, ObjectTransform transform,
			LightManager &light_manager, std::uint32_t object_id);
		/// Takes lights chosen elsewhere (empty slots allowed) and prepares them likewise.
		void set_lights(const LightManager::LightSlots &slots, ObjectTransform transform);

		using Buffer::use;
		/// Sends the lights and sets the material up for the pass; before each draw call.
		void use(const SceneShaderData &scene_data, RenderPassType pass, ObjectTransform transform);
		/// Releases the material; after the draw call.
		void unuse();

		/// The lights chosen for the sub-mesh, strongest first; empty slots at the end.
		const LightManager::LightSlots &get_lights() const { return lights; }
		/// The material the buffer drives.
		const std::shared_ptr<Material> &get_material() const { return material; }

	protected:
		/// Nothing to do: `use(scene_data, pass, transform)` does the work.
		void do_use() override {}

		/// Prepares the lights in the slots for the object's transform.
		virtual void update_light_data(ObjectTransform transform) = 0;
		/// Sends the lights and sets the material up for the pass, for the object's transform.
		virtual void do_use_scene_and_light_data(const SceneShaderData &scene_data,
			RenderPassType pass, ObjectTransform transform) = 0;

		/// The member a compound material selects, or the material itself.
		static Material &resolve(Material &material);

	private:
		LightManager::LightSlots lights;
		std::shared_ptr<Material> material;
	};

	/// Lets materials create the scene's light buffers: default light buffers for simple and
	/// complex materials, shader light buffers for shader materials. Run once before the first
	/// object gets its materials; running it again changes nothing.
	void install_light_buffer_factory();
}
