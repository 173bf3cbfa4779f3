#pragma once

#include "loamwick/shader/material.hpp"
#include "loamwick/shader/parameter_data.hpp"
#include "loamwick/shader/parameters.hpp"

#include <array>
#include <memory>
#include <string>

namespace loamwick
{
	class Shader;

	/// What a shader material draws one render pass with.
	struct ShaderMaterialPass
	{
		/// The shader's name in the shader manager.
		std::wstring shader_name;
		/// Present while the material is loaded.
		std::shared_ptr<Shader> shader;
		/// The parameters the material adds to the shader's own for the pass.
		Parameters parameters;
		// Built by the shader from `parameters` when the material loads.
		/// The automatic parameters matched to the program's uniforms.
		AutoParameterDatas auto_datas;
		/// The constant parameters matched to the program's uniforms.
		ConstantParameterDatas constant_datas;
		/// The textures the parameters bind.
		TextureDatas texture_datas;
	};

	/// A GLSL program with its own parameters for each render pass.
	class ShaderMaterial : public Material
	{
	public:
		/// A material of this name without passes.
		ShaderMaterial(const std::wstring &name, ResourceContext *owner);
		~ShaderMaterial() override;

		std::wstring get_type_name() const override { return L"shader-material"; }
		std::uint32_t get_memory_size() const override { return 0; }

		std::shared_ptr<LightBuffer> create_light_buffer(
			const std::shared_ptr<Material> &material) override;
		/// Makes the pass's program current with its constants and textures; its automatic
		/// parameters are the light buffer's to send.
		void use_pass(RenderPassType pass) override;
		void unuse() override;

		/// Fails for a value that is no pass.
		const ShaderMaterialPass &get_pass(RenderPassType pass) const;
		/// Unloads: the next use prepares the passes again.
		void set_pass(RenderPassType pass, const std::wstring &shader_name,
			const Parameters &parameters);

	protected:
		void do_load() override;
		void do_unload() override;
		void do_use() override {}
		void do_save_to_xml(XmlWriter &writer) const override;
		void do_load_from_xml(XmlReader &reader) override;

	private:
		ShaderMaterialPass &pass_of(RenderPassType pass);
		void release_passes();

		std::array<ShaderMaterialPass, render_pass_count> passes;
	};
}
