/*
 * Draws with OpenGL's built-in lighting, which needs a DefaultMaterial; the constructor checks
 * this once and keeps a raw pointer to it. In a lit pass the lights and the scene's ambient colour
 * go to GL first, then the object transform is pushed, and last the material's pass is activated.
 * The lights must come before the transform, because GL converts their positions with the
 * model-view matrix current at that moment.
 */
#include "loamwick/scene/default_light_buffer.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/shader/default_material.hpp"
#include "loamwick/shader/scene_shader_data.hpp"

namespace loamwick
{
	namespace
	{
		DefaultMaterial *as_default_material(Material &material)
		{
			auto *result = dynamic_cast<DefaultMaterial *>(&material);
			if (result == nullptr)
			{
				throw internal_error(format_message(
					L"Can`t drive %1% '%2%' with the fixed-function lights.",
					material.get_type_name(), material.get_name()));
			}
			return result;
		}
	}

	DefaultLightBuffer::DefaultLightBuffer(const std::shared_ptr<Material> &material)
		: LightBuffer(material), default_material(as_default_material(resolve(*material)))
	{
	}

	DefaultLightBuffer::~DefaultLightBuffer()
	{
		// Unloading has to start here: once this destructor has finished, virtual calls no longer
		// reach this class's overrides.
		unload();
	}

	void DefaultLightBuffer::do_use_scene_and_light_data(const SceneShaderData &scene_data,
		RenderPassType pass, ObjectTransform transform)
	{
		switch (pass)
		{
		case RenderPassType::selection:
		case RenderPassType::shadow_caster:
			break;
		case RenderPassType::shadow_reciever:
		case RenderPassType::no_shadow_reciever:
			if (default_material->is_lightning())
			{
				set_up_lights();
			}
			glLightModelfv(GL_LIGHT_MODEL_AMBIENT, scene_data.ambient_color.data());
			break;
		default:
			// An unknown pass fails before the transform is pushed or the material is used.
			throw internal_error(format_message(L"Can`t find value %1% in the switch",
									 static_cast<int>(pass)));
		}
		DefaultMaterial::push_transform(transform);
		default_material->use_pass(pass);
	}

	void DefaultLightBuffer::set_up_lights() const
	{
		glEnable(GL_LIGHTING);
		const auto &lights = get_lights();
		for (std::size_t i = 0; i < lights.size(); ++i)
		{
			const GLenum id = GL_LIGHT0 + static_cast<GLenum>(i);
			const auto &light = lights[i];
			if (!light)
			{
				// GL keeps light state between draws, so an empty slot must be switched off or a
				// light set there earlier would go on shining.
				glDisable(id);
				continue;
			}
			glEnable(id);
			// A w of 0 makes GL treat the light as directional and ignore the attenuation factors
			// set below.
			glLightfv(id, GL_POSITION, light->get_position().data());
			glLightfv(id, GL_AMBIENT, light->get_ambient().data());
			glLightfv(id, GL_DIFFUSE, light->get_diffuse().data());
			glLightfv(id, GL_SPECULAR, light->get_specular().data());
			// The radius offset in w only shapes the light's reach, not its falloff.
			const Vec4 &attenuation = light->get_attenuation();
			glLightf(id, GL_CONSTANT_ATTENUATION, attenuation.x);
			glLightf(id, GL_LINEAR_ATTENUATION, attenuation.y);
			glLightf(id, GL_QUADRATIC_ATTENUATION, attenuation.z);
		}
	}
}
