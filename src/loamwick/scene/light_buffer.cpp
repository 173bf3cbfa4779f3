/*
 * Carries out the steps that light buffers share. The lights are either selected here or handed
 * over, land in the slots, and are then passed to the virtual hooks, which prepare them for the
 * object's transform and later send them for a draw. The factory makes the two concrete kinds of
 * buffer and is registered by the install function.
 */
#include "loamwick/scene/light_buffer.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/scene/default_light_buffer.hpp"
#include "loamwick/scene/shader_light_buffer.hpp"
#include "loamwick/shader/compound_material.hpp"
#include "loamwick/shader/light_buffer_factory.hpp"
#include "loamwick/shader/material.hpp"

namespace loamwick
{
	namespace
	{
		class SceneLightBufferFactory : public LightBufferFactory
		{
		public:
			std::shared_ptr<LightBuffer> create_default_light_buffer(
				const std::shared_ptr<Material> &material) override
			{
				return std::make_shared<DefaultLightBuffer>(material);
			}

			std::shared_ptr<LightBuffer> create_shader_light_buffer(
				const std::shared_ptr<Material> &material) override
			{
				return std::make_shared<ShaderLightBuffer>(material);
			}
		};
	}

	void install_light_buffer_factory()
	{
		LightBufferFactory::install(std::make_shared<SceneLightBufferFactory>());
	}

	LightBuffer::LightBuffer(const std::shared_ptr<Material> &material) : material(material)
	{
		// `update_lights` and `unuse` dereference the material without a test, so a null one has
		// to stop here.
		if (!material)
		{
			throw internal_error(L"A light buffer needs a material.");
		}
	}

	Material &LightBuffer::resolve(Material &material)
	{
		if (auto *compound = dynamic_cast<CompoundMaterial *>(&material))
		{
			// Recurses, so that a compound whose selected member is itself a compound still
			// resolves to that one's member.
			return resolve(*compound->get_material());
		}
		return material;
	}

	void LightBuffer::update_lights(const AxisAlignedBox &box, ObjectTransform transform,
		LightManager &light_manager, std::uint32_t object_id)
	{
		use();
		// The slots are filled in place, and the manager assigns just those whose light differs.
		// Preparing the data comes after, because it works from the new slots.
		light_manager.select_lights(box, transform, material->get_surface(), object_id, lights);
		update_light_data(transform);
	}

	void LightBuffer::set_lights(const LightManager::LightSlots &slots, ObjectTransform transform)
	{
		use();
		lights = slots;
		update_light_data(transform);
	}

	void LightBuffer::use(const SceneShaderData &scene_data, RenderPassType pass,
		ObjectTransform transform)
	{
		use();
		do_use_scene_and_light_data(scene_data, pass, transform);
	}

	void LightBuffer::unuse()
	{
		material->unuse();
	}
}
