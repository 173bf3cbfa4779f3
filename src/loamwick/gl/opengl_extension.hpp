#pragma once

#include "loamwick/core/enum_util.hpp"

#include <functional>
#include <string>
#include <unordered_set>

namespace loamwick
{
	/// The extensions the engine knows; the names are also the switches of "config.xml".
	enum class OpenglExtensionType : int
	{
		ext_abgr = 0,
		arb_texture_float = 1,
		ext_framebuffer_object = 2,
		ext_framebuffer_blit = 3,
		ext_framebuffer_multisample = 4,
		ext_packed_depth_stencil = 5,
		ext_texture_compression_latc = 6,
		ext_texture_compression_s3tc = 7,
		ext_texture_filter_anisotropic = 8,
		ati_texture_compression_3dc = 9,
		ext_blend_color = 10,
		ext_blend_func_separate = 11,
		ext_blend_minmax = 12,
		nv_blend_square = 13,
		ext_blend_subtract = 14,
		sgis_generate_mipmap = 15,
		arb_point_parameters = 16,
		ext_secondary_color = 17,
		arb_shadows = 18,
		ext_stencil_wrap = 19,
		arb_texture_env_crossbar = 20,
		ext_texture_lod_bias = 21,
		arb_texture_mirrored_repeat = 22,
		arb_occlusion_query = 23,
		arb_vertex_buffer_object = 24,
		arb_texture_non_power_of_two = 25
	};

	/// The name table of `OpenglExtensionType`: the extension names of the driver and of
	/// "config.xml".
	struct OpenglExtensionTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"OpenglExtensionType";
		/// Fills the table with the extension names.
		static void insert_rows(EnumRows<OpenglExtensionType> &rows);
	};

	LOAMWICK_ENUM_TRAITS(OpenglExtensionType, OpenglExtensionTypeName,
		EnumElement<OpenglExtensionType>)

	using OpenglExtensionUtil = EnumUtil<OpenglExtensionType, OpenglExtensionTypeName>;

	using OpenglExtensionSet = std::unordered_set<OpenglExtensionType>;

	/// Resolves an OpenGL entry point by name; null when the name is unknown.
	using GetProcAddress = std::function<void *(const char *name)>;

	/// What the extension layer asks of the driver. The plain overload of
	/// `init_opengl_extensions` fills it from the current context; tests hand in their own.
	struct OpenglDriver
	{
		/// Resolves the entry points by name.
		GetProcAddress get_proc_address;
		/// The texts of glGetString(GL_VERSION) and glGetString(GL_EXTENSIONS).
		std::string version;
		/// The extension names, separated by spaces.
		std::string extensions;
		/// GL_MAX_TEXTURE_UNITS of the driver.
		std::function<int()> query_max_texture_units;
		/// GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT of the driver; called only when the extension is
		/// offered.
		std::function<float()> query_max_anisotropy;
	};

	/// Resolves the entry points, decides the version and the supported extensions, and logs them.
	/// The driver's GL_VERSION caps the version: a resolver may return addresses for names the
	/// driver does not implement, so a version group counts only when the driver reports it.
	void init_opengl_extensions(const GetProcAddress &get_proc_address);
	/// The same with every answer of the driver given; rebuilds the whole state.
	void init_opengl_extensions(const OpenglDriver &driver);

	/// "1.1" to "2.1".
	std::wstring get_opengl_version();
	bool has_opengl_version_1_2();
	bool has_opengl_version_1_3();
	bool has_opengl_version_1_4();
	bool has_opengl_version_1_5();
	bool has_opengl_version_2_0();
	bool has_opengl_version_2_1();

	bool has_extension(OpenglExtensionType extension);
	int get_max_texture_units();
	float get_max_anisotropic_filter();
}
