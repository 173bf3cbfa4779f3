#pragma once

#include <map>
#include <string>
#include <vector>

namespace loamwick::formats::demo
{
	/// A little XML text builder: tab-indented, one element per line.
	class XmlText
	{
	public:
		XmlText();
		XmlText &open(const std::string &name);
		XmlText &close(const std::string &name);
		/// An element with text content (escaped).
		XmlText &leaf(const std::string &name, const std::string &text);
		XmlText &empty(const std::string &name);
		const std::string &str() const { return text; }

	private:
		void indent();

		std::string text;
		int depth = 0;
	};

	struct TextureEntry
	{
		std::string name;
		std::string file_name;
		/// A texture format name: "RGB_DXT1", "RGBA8", ...
		std::string format;
		std::string target = "2d_texture";
		std::string wrap = "repeat";
		std::string mipmap_filter = "linear";
		float anisotropy = 1.0f;
	};

	struct RenderTextureEntry
	{
		std::string name;
		std::string format = "RGBA8";
	};

	struct FrameBufferEntry
	{
		std::string name;
		unsigned width = 512;
		unsigned height = 512;
		std::vector<std::string> colour_textures;
		/// A render texture of a depth format; empty for an internal depth buffer.
		std::string depth_texture{};
	};

	struct ShaderEntry
	{
		std::string name;
		std::string vertex_file;
		std::string fragment_file;
	};

	/// One entry of a "parameters" list.
	struct ParameterEntry
	{
		bool automatic = true;
		std::string name;
		/// The auto type, or the parameter type of a constant.
		std::string type;
		/// "array_index", "array_size", "texture" or empty (automatic parameters only).
		std::string extra_element;
		std::string extra;
		/// Values of a constant, separated by single spaces.
		std::string values;

		static ParameterEntry automatic_value(std::string name, std::string auto_type);
		static ParameterEntry automatic_array(std::string name, std::string auto_type, unsigned size);
		static ParameterEntry automatic_light(std::string name, std::string auto_type, unsigned index);
		static ParameterEntry automatic_texture(std::string name, std::string auto_type,
			std::string texture);
		static ParameterEntry constant(std::string name, std::string type, std::string values);
	};

	/// One member of a compound material.
	struct SubMaterialEntry
	{
		enum class Kind
		{
			none,
			simple,
			complex,
			shader
		};
		Kind kind = Kind::none;
		std::string texture;
		std::string second_texture;
		bool transparent = false;
		bool lightning = true;
		std::string shader;
		std::vector<ParameterEntry> parameters;
		/// Shader members: the passes, by name, drawn otherwise than with `shader`.
		struct Pass
		{
			std::string shader;
			std::vector<ParameterEntry> parameters;
		};
		std::map<std::string, Pass> other_passes;

		static SubMaterialEntry simple(std::string texture, bool transparent = false,
			bool lightning = true);
		static SubMaterialEntry complex(std::string first, std::string second);
		static SubMaterialEntry shader_pass(std::string shader, std::vector<ParameterEntry> parameters);
	};

	struct SurfaceEntry
	{
		std::string emission = "0 0 0 1";
		std::string ambient = "1 1 1 1";
		std::string diffuse = "1 1 1 1";
		std::string specular = "0 0 0 1";
		float shininess = 1.0f;
	};

	struct MaterialEntry
	{
		std::string name;
		SurfaceEntry surface;
		SubMaterialEntry low;
		SubMaterialEntry medium;
		SubMaterialEntry high;
		bool shadow_caster = true;
	};

	struct QualityEntry
	{
		std::string material_quality;
		bool use_shaders = false;
		bool use_reflections = false;
		bool use_shadows = false;
	};

	std::string meshs_xml(const std::vector<std::string> &mesh_names);
	std::string textures_xml(const std::vector<TextureEntry> &textures,
		const std::vector<RenderTextureEntry> &render_textures);
	std::string shaders_xml(const std::vector<ShaderEntry> &shaders);
	std::string materials_xml(const std::vector<MaterialEntry> &materials);
	std::string frame_buffers_xml(const std::vector<FrameBufferEntry> &frame_buffers);
	/// config.xml: the archives in listing order as (type, path), all 26 extension switches on.
	std::string config_xml(const std::vector<std::pair<std::string, std::string>> &archives,
		const QualityEntry &quality);

	/// The 26 extension names in the order the configuration lists them.
	const std::vector<std::string> &extension_names();
}
