/*
 * Draws each render pass with a GLSL program of its own. Setting a pass or reading it from XML
 * records just a shader name and parameters; loading resolves the name through the owner's shader
 * manager and matches the parameters to the program's uniforms. use_pass then sends what loading
 * prepared, so a changed pass has to go through unloading and loading before it takes effect.
 */
#include "loamwick/shader/shader_material.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/texture.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/shader/light_buffer_factory.hpp"
#include "loamwick/shader/shader.hpp"
#include "loamwick/shader/shader_manager.hpp"

namespace loamwick
{
	ShaderMaterial::ShaderMaterial(const std::wstring &name, ResourceContext *owner)
		: Material(name, owner)
	{
	}

	ShaderMaterial::~ShaderMaterial()
	{
		// Unloading has to start in this destructor: once the base destructor runs, virtual calls
		// no longer reach this class's do_unload.
		unload();
	}

	std::shared_ptr<LightBuffer> ShaderMaterial::create_light_buffer(
		const std::shared_ptr<Material> &material)
	{
		return LightBufferFactory::get().create_shader_light_buffer(material);
	}

	const ShaderMaterialPass &ShaderMaterial::get_pass(RenderPassType pass) const
	{
		// Looked up for its check alone: a value that is no pass fails here, before it can index
		// the array.
		RenderPassTypeUtil::get_data(pass);
		return passes[static_cast<std::size_t>(pass)];
	}

	ShaderMaterialPass &ShaderMaterial::pass_of(RenderPassType pass)
	{
		RenderPassTypeUtil::get_data(pass);
		return passes[static_cast<std::size_t>(pass)];
	}

	void ShaderMaterial::set_pass(RenderPassType pass, const std::wstring &shader_name,
		const Parameters &parameters)
	{
		// Resolved before unload, so a bad pass value fails while the material is still loaded.
		auto &target = pass_of(pass);
		unload();
		target.shader_name = shader_name;
		target.parameters = parameters;
	}

	void ShaderMaterial::do_load()
	{
		if (get_owner() == nullptr || !get_owner()->get_shader_manager())
		{
			throw internal_error(
				format_message(L"Resource '%1%' has no shader manager.", get_name()));
		}
		try
		{
			for (auto &pass : passes)
			{
				pass.shader = get_owner()->get_shader_manager()->get_shader(pass.shader_name);
				pass.shader->use();
				// build_parameter_datas appends textures but replaces the other two lists, so this
				// one alone must be emptied first.
				pass.texture_datas.clear();
				pass.shader->build_parameter_datas(pass.parameters, pass.auto_datas,
					pass.constant_datas, pass.texture_datas);
			}
		}
		catch (...)
		{
			// A failure at a later pass leaves earlier ones already filled, so all are released
			// and no half-loaded material remains.
			gl::glUseProgram(0);
			release_passes();
			throw;
		}
		// Loading can happen outside a draw; later fixed-function drawing must not run the last
		// pass's program.
		gl::glUseProgram(0);
	}

	void ShaderMaterial::release_passes()
	{
		for (auto &pass : passes)
		{
			pass.shader.reset();
			pass.auto_datas.clear();
			pass.constant_datas.clear();
			pass.texture_datas.clear();
		}
	}

	void ShaderMaterial::do_unload()
	{
		release_passes();
	}

	void ShaderMaterial::use_pass(RenderPassType type)
	{
		auto &pass = pass_of(type);
		// May load the material, which ends with no program current, so the pass's shader must be
		// made current after this. The reference stays valid because the passes live in a fixed
		// array.
		use();
		pass.shader->use();
		Shader::send_constant_parameters(pass.constant_datas);
		for (const auto &data : pass.texture_datas)
		{
			// The unit is an offset: unit 2 selects GL_TEXTURE0 + 2, and the texture is then bound
			// there.
			gl::glActiveTexture(GL_TEXTURE0 + data.unit);
			data.texture->use();
		}
	}

	void ShaderMaterial::unuse()
	{
		gl::glUseProgram(0);
	}

	void ShaderMaterial::do_load_from_xml(XmlReader &reader)
	{
		for (const auto &row : RenderPassTypeUtil::rows())
		{
			// Elements are read in the order of the rows, the same order in which do_save_to_xml
			// writes them.
			auto &pass = passes[static_cast<std::size_t>(row.value)];
			reader.read_element_start(row.name);
			pass.shader_name = reader.read_value<std::wstring>(L"shader");
			pass.parameters.load(reader);
			reader.read_element_end();
		}
	}

	void ShaderMaterial::do_save_to_xml(XmlWriter &writer) const
	{
		for (const auto &row : RenderPassTypeUtil::rows())
		{
			const auto &pass = passes[static_cast<std::size_t>(row.value)];
			writer.start_element(row.name);
			writer.write_element(L"shader", pass.shader_name);
			pass.parameters.save(writer);
			writer.end_element();
		}
	}
}
