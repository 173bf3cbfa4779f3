/*
 * Packs the lights chosen for an object into the arrays a shader material reads, and feeds them to
 * its program. update_light_data fills the arrays from the light slots and the object's transform;
 * do_use_scene_and_light_data then hands them to the shader of the requested pass, together with
 * surface and scene values. Once can_be_followed has agreed after a full use, the next buffer of
 * the same material can take use_after, which sends only what differs from the previous draw.
 */
#include "loamwick/scene/shader_light_buffer.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/mat4.hpp"
#include "loamwick/shader/shader.hpp"
#include "loamwick/shader/shader_material.hpp"

namespace loamwick
{
	namespace
	{
		ShaderMaterial *as_shader_material(Material &material)
		{
			// Cast by pointer, so another kind of material gives null and the descriptive error
			// below instead of std::bad_cast.
			auto *result = dynamic_cast<ShaderMaterial *>(&material);
			if (result == nullptr)
			{
				throw internal_error(format_message(
					L"Can`t drive %1% '%2%' with shader light data.", material.get_type_name(),
					material.get_name()));
			}
			return result;
		}

		constexpr std::uint32_t light_data_floats =
			static_cast<std::uint32_t>(sizeof(ShaderLightData) / sizeof(float));
	}

	// The check runs in the initialiser list: the wrong kind of material makes the constructor
	// throw, so a finished buffer has a non-null shader_material and the other methods use it
	// untested.
	ShaderLightBuffer::ShaderLightBuffer(const std::shared_ptr<Material> &material)
		: LightBuffer(material), shader_material(as_shader_material(resolve(*material)))
	{
	}

	ShaderLightBuffer::~ShaderLightBuffer()
	{
		// Called here because virtual calls no longer reach this class's do_unload once the base
		// destructor runs.
		unload();
	}

	std::uint32_t ShaderLightBuffer::get_memory_size() const
	{
		return is_loaded() ? light_data_floats : 0;
	}

	void ShaderLightBuffer::do_load()
	{
		light_data = std::make_unique<ShaderLightData>();
		for (std::size_t i = 0; i < ShaderLightData::max_lights; ++i)
		{
			clear_entry(i);
		}
		light_count = 0;
	}

	void ShaderLightBuffer::do_unload()
	{
		light_data.reset();
		light_count = 0;
	}

	void ShaderLightBuffer::clear_entry(std::size_t i)
	{
		const Vec4 zero;
		ShaderLightData &data = *light_data;
		data.position[i] = zero;
		data.object_position[i] = zero;
		data.attenuation[i] = Vec4(1.0f, 0.0f, 0.0f, 0.0f);
		data.ambient[i] = zero;
		data.diffuse[i] = zero;
		data.specular[i] = zero;
		data.derived_ambient[i] = zero;
		data.derived_diffuse[i] = zero;
		data.derived_specular[i] = zero;
	}

	void ShaderLightBuffer::update_light_data(ObjectTransform transform)
	{
		load();
		shader_material->load();
		const Mat4 inverse = Mat4::from_rows3x4(transform.data()).affine_inverse();
		const MaterialSurface &surface = get_material()->get_surface();
		ShaderLightData &data = *light_data;
		std::size_t count = 0;
		for (const auto &light : get_lights())
		{
			if (!light)
			{
				// Empty slots do not advance count: slots A, null, B put A in entry 0 and B in
				// entry 1, and light_count becomes 2.
				continue;
			}
			const Vec4 &position = light->get_position();
			// Directional lights too are moved as points, translation included.
			data.position[count] = position;
			data.object_position[count] =
				Vec4(inverse.transform_point(position.xyz()), position.w);
			data.attenuation[count] = light->get_attenuation();
			data.ambient[count] = light->get_ambient();
			data.diffuse[count] = light->get_diffuse();
			data.specular[count] = light->get_specular();
			data.derived_ambient[count] = light->get_ambient() * surface.get_ambient();
			data.derived_diffuse[count] = light->get_diffuse() * surface.get_diffuse();
			data.derived_specular[count] = light->get_specular() * surface.get_specular();
			++count;
		}
		// Entries past the last light may still hold values from an earlier update with more
		// lights.
		for (std::size_t i = count; i < ShaderLightData::max_lights; ++i)
		{
			clear_entry(i);
		}
		light_count = static_cast<std::uint32_t>(count);
	}

	void ShaderLightBuffer::do_use_scene_and_light_data(const SceneShaderData &scene_data,
		RenderPassType pass, ObjectTransform transform)
	{
		shader_material->use_pass(pass);
		const ShaderMaterialPass &material_pass = shader_material->get_pass(pass);
		if (material_pass.shader)
		{
			material_pass.shader->set_auto_parameters(material_pass.auto_datas,
				get_material()->get_surface(), scene_data, transform, *light_data);
		}
	}

	bool ShaderLightBuffer::can_be_followed(RenderPassType pass) const
	{
		if (!is_loaded() || !shader_material->is_loaded())
		{
			return false;
		}
		const ShaderMaterialPass &material_pass = shader_material->get_pass(pass);
		// A uniform fed by two entries ends a full set-up with the later value. Sending just the
		// changed entry could leave the earlier one there instead, so such a program is not
		// followed.
		return material_pass.shader && material_pass.shader->is_loaded() &&
			material_pass.shader->feeds_each_uniform_once(material_pass.auto_datas);
	}

	void ShaderLightBuffer::use_after(const ShaderLightBuffer &previous,
		const SceneShaderData &scene_data, RenderPassType pass, ObjectTransform transform,
		ObjectTransform previous_transform)
	{
		// Relies on can_be_followed having held for `previous`: that established that the pass has
		// a loaded shader and that `previous` has light data to compare with.
		Buffer::use();
		shader_material->use();
		const ShaderMaterialPass &material_pass = shader_material->get_pass(pass);
		material_pass.shader->set_object_auto_parameters(material_pass.auto_datas,
			get_material()->get_surface(), scene_data, transform, *light_data, previous_transform,
			*previous.light_data);
	}
}
