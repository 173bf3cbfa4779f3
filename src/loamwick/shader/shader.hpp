#pragma once

#include "loamwick/gl/opengl.hpp"
#include "loamwick/mesh/vertex_element_semantic_type.hpp"
#include "loamwick/resource/resource.hpp"
#include "loamwick/shader/object_transform.hpp"
#include "loamwick/shader/parameter_data.hpp"
#include "loamwick/shader/parameters.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace loamwick
{
	class ConstantParameter;
	class MaterialSurface;
	struct SceneShaderData;
	struct ShaderLightData;

	/// An active uniform of a linked program.
	struct UniformInfo
	{
		/// Without the "[0]" that OpenGL appends to array names.
		std::wstring name;
		/// The uniform's type.
		ParameterType type;
		/// Elements of an array, 1 otherwise.
		std::int32_t size;
		/// The uniform's location in the program.
		std::int32_t location;
		/// First unit of a sampler uniform; 0 for the others.
		std::uint32_t texture_unit;
	};

	/// One linked GLSL program built from vertex and fragment files. Vertex inputs named after a
	/// vertex semantic are bound to that semantic's fixed location; sampler uniforms get fixed
	/// texture units in the order OpenGL lists them; the shader's own parameters are matched to
	/// its uniforms when it loads.
	class Shader : public Resource
	{
	public:
		/// An empty program of this name, without shader files.
		Shader(const std::wstring &name, ResourceContext *owner);
		/// Reads the "shader" element.
		Shader(XmlReader &reader, ResourceContext *owner);
		~Shader() override;

		std::wstring get_type_name() const override { return L"shader"; }
		std::uint32_t get_memory_size() const override { return 0; }

		/// invalid_parameter when the program has no active uniform of that name.
		const UniformInfo &get_uniform(const std::wstring &name) const;
		/// Null when the program has no active uniform of that name.
		const UniformInfo *find_uniform(const std::wstring &name) const;
		/// Every active uniform of the linked program by its name.
		const std::map<std::wstring, UniformInfo> &get_uniforms() const { return uniforms; }

		/// Sends count elements to the uniform at location of the current program: floats for
		/// float and matrix types (column by column), 32-bit integers for the others.
		static void set_parameter(ParameterType type, GLint location, GLsizei count,
			const void *data);
		/// Sends each constant's values to its uniform of the current program.
		static void send_constant_parameters(const ConstantParameterDatas &constant_datas);

		/// Matches parameters to this program's uniforms. The automatic and constant lists are
		/// replaced; texture data is appended. Parameters without a uniform are only logged.
		void build_parameter_datas(const Parameters &parameters, AutoParameterDatas &auto_datas,
			ConstantParameterDatas &constant_datas, TextureDatas &texture_datas) const;

		/// Sends one automatic value to the current program. Matrices arrive in GLSL as the
		/// engine holds them: `M * v` in a shader is M · v here.
		void set_auto_parameter(const MaterialSurface &surface, const AutoParameterData &data,
			const SceneShaderData &scene, ObjectTransform transform,
			const ShaderLightData &lights) const;
		/// The given list, then the shader's own automatic parameters.
		void set_auto_parameters(const AutoParameterDatas &datas, const MaterialSurface &surface,
			const SceneShaderData &scene, ObjectTransform transform,
			const ShaderLightData &lights) const;

		/// For a draw call that follows one of the same material and pass with this program still
		/// current: sends only the values of the transform and of the lights, and of those only
		/// the ones that differ from the previous draw call's. The others are still in place.
		void set_object_auto_parameters(const AutoParameterDatas &datas,
			const MaterialSurface &surface, const SceneShaderData &scene, ObjectTransform transform,
			const ShaderLightData &lights, ObjectTransform previous_transform,
			const ShaderLightData &previous_lights) const;
		/// Whether the list and the shader's own automatic parameters feed each uniform at most
		/// once, so that a value left out keeps what the last full set-up sent.
		bool feeds_each_uniform_once(const AutoParameterDatas &datas) const;

		/// Whether the program reads the semantic's input; fails if it sits at another location.
		bool has_attribute(VertexElementSemanticType semantic) const;
		/// Validates the program against the current OpenGL state.
		void check() const;

		/// The linked program; 0 while unloaded.
		GLuint get_program() const { return program; }

		/// The vertex shader files, compiled in this order.
		const std::vector<std::wstring> &get_vertex_shaders() const { return vertex_shaders; }
		/// The fragment shader files, compiled in this order.
		const std::vector<std::wstring> &get_fragment_shaders() const { return fragment_shaders; }
		/// The shader's own parameters.
		const Parameters &get_parameters() const { return parameters; }
		/// These change what loading builds, so they unload the shader.
		void set_vertex_shaders(const std::vector<std::wstring> &files);
		/// Sets the fragment shader files; unloads.
		void set_fragment_shaders(const std::vector<std::wstring> &files);
		/// Sets the shader's own parameters; unloads.
		void set_parameters(const Parameters &value);

		/// The shader's own automatic parameters matched to its uniforms.
		const AutoParameterDatas &get_auto_datas() const { return auto_datas; }
		/// The textures the shader's own parameters bind.
		const TextureDatas &get_texture_datas() const { return texture_datas; }

	protected:
		void do_load() override;
		void do_unload() override;
		void do_use() override;
		void do_save_to_xml(XmlWriter &writer) const override;
		void do_load_from_xml(XmlReader &reader) override;

	private:
		void build_program();
		void attach_stage(GLenum stage, const std::vector<std::wstring> &files);
		void bind_attribute_locations();
		void link();
		void collect_uniforms();
		void check_attributes() const;
		void add_constant_parameter(const std::shared_ptr<const ConstantParameter> &parameter,
			const UniformInfo &uniform, ConstantParameterDatas &constant_datas) const;
		void release_program();

		GLuint program = 0;
		std::vector<std::wstring> vertex_shaders;
		std::vector<std::wstring> fragment_shaders;
		Parameters parameters;
		AutoParameterDatas auto_datas;
		std::map<std::wstring, UniformInfo> uniforms;
		std::uint32_t next_texture_unit = 0;
		TextureDatas texture_datas;
	};
}
