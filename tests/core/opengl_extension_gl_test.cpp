// The extension layer on the real driver. Mesa's overrides change what the driver reports, so
// each of those tests needs a process of its own (ctest runs every test alone).
#include "config_test_support.hpp"

#include "loamwick/core/load_config.hpp"
#include "loamwick/core/opengl.hpp"
#include "loamwick/core/opengl_extension.hpp"
#include "support/gl_context.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace loamwick;
using loamwick::test::GlContext;
using loamwick::test::GlTest;
using T = OpenglExtensionType;

namespace
{
	/// Sets the driver's environment, then creates the context and initialises the layer;
	/// false when this process already has a context.
	bool start_driver(const char *variable, const char *value)
	{
		// A context from an earlier test has already fixed what the driver reports, so setting the
		// variable now would come too late. The caller skips on false, because its expectations
		// would be checked against the wrong driver.
		if (GlContext::is_created())
		{
			return false;
		}
		// The order matters: Mesa takes its overrides into account when the context is set up, so
		// the variable comes first, and the extension layer comes last because it asks the context
		// for its functions. The final 1 replaces a value already in the environment.
		setenv(variable, value, 1);
		GlContext::get();
		init_opengl_extensions(&GlContext::get_proc_address);
		return true;
	}

	const char *const own_process = "the driver is already set up in this process; run it alone";

	// What is left of the configuration after the fallbacks. The warnings are the exact text added
	// to the log, so their order and line ends count too.
	struct Granted
	{
		MaterialQualityType quality;
		bool shaders, reflections, shadows;
		std::string warnings;
	};

	/// Reads a configuration that asks for everything and checks what was granted.
	void expect_granted(const Granted &expected)
	{
		test::ScopedDir data;
		test::ConfigFile file;
		file.material_quality = "medium";
		file.use_shaders = file.use_reflections = file.use_shadows = true;
		test::write_config(file, data);
		test::ConfigContext config;
		// The watch has to exist before the load, since what it reports as added is taken for the
		// warnings of this load.
		const test::LogWatch warnings("warnings.log");
		load_config(config.context, L"config.xml");
		const auto &settings = config.context.get_quality_settings();
		EXPECT_EQ(settings.get_material_quality(), expected.quality);
		EXPECT_EQ(settings.get_use_shaders(), expected.shaders);
		EXPECT_EQ(settings.get_use_reflections(), expected.reflections);
		EXPECT_EQ(settings.get_use_shadows(), expected.shadows);
		EXPECT_EQ(warnings.added(), expected.warnings);
	}

	/// A buffer object made and measured through the engine's pointers.
	GLint buffer_size_through_pointers()
	{
		// The buffer pointers must be set before this is called; a driver without buffer objects
		// leaves them null. Four floats of 4 bytes make the 16 that the tests expect.
		GLuint buffer = 0;
		gl::glGenBuffers(1, &buffer);
		gl::glBindBuffer(GL_ARRAY_BUFFER, buffer);
		const float data[4] = {1, 2, 3, 4};
		gl::glBufferData(GL_ARRAY_BUFFER, sizeof(data), data, GL_STATIC_DRAW);
		GLint size = 0;
		gl::glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
		gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
		gl::glDeleteBuffers(1, &buffer);
		return size;
	}

	bool compiles_a_shader()
	{
		// The source has no version line, so it counts as GLSL 1.10, where ftransform() exists;
		// that is why the same text serves OpenGL 2.0 and 2.1. glCreateShader is null below 2.0,
		// so callers need at least that version.
		const GLuint shader = gl::glCreateShader(GL_VERTEX_SHADER);
		const char *source = "void main() { gl_Position = ftransform(); }";
		gl::glShaderSource(shader, 1, &source, nullptr);
		gl::glCompileShader(shader);
		GLint status = 0;
		gl::glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
		gl::glDeleteShader(shader);
		return status == GL_TRUE;
	}

	// What follows once shaders are refused: the quality drops from medium to low, and the low
	// quality then rules out reflections and shadows. Tests put the line with the version in
	// front.
	const std::string no_medium_quality =
		"Need shaders for material quality medium.\n"
		"Can`t use reflections, because at least medium material quality is needed.\n"
		"Can`t use shadows, because at least medium material quality is needed.\n";
}

TEST_F(GlTest, UnchangedDriverOffersEverything)
{
	EXPECT_EQ(get_opengl_version(), L"2.1");
	// The loop goes over the layer's own table, so a new row is tested here without a change to
	// this test.
	for (const auto &row : OpenglExtensionUtil::rows())
	{
		EXPECT_TRUE(has_extension(row.value)) << row.name;
	}
	GLint units = 0;
	glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
	EXPECT_EQ(get_max_texture_units(), units);
	EXPECT_GE(units, 2);
	EXPECT_GE(get_max_anisotropic_filter(), 2.0f);
	EXPECT_EQ(buffer_size_through_pointers(), 16);
	EXPECT_TRUE(compiles_a_shader());
	expect_granted({MaterialQualityType::medium, true, true, true, ""});
}

TEST(OpenglDriver, Version13UsesExtensionsForWhatItLacks)
{
	if (!start_driver("MESA_GL_VERSION_OVERRIDE", "1.3"))
	{
		GTEST_SKIP() << own_process;
	}
	EXPECT_EQ(get_opengl_version(), L"1.3");
	EXPECT_FALSE(has_opengl_version_1_4());
	// Shader programs came with OpenGL 2.0 and glWindowPos with 1.4, so at 1.3 both pointers stay
	// null.
	EXPECT_EQ(gl::glUseProgram, nullptr);
	EXPECT_EQ(gl::glWindowPos2i, nullptr);
	EXPECT_TRUE(has_extension(T::ext_blend_minmax));
	EXPECT_NE(gl::glBlendEquation, nullptr);
	EXPECT_TRUE(has_extension(T::arb_vertex_buffer_object));
	EXPECT_EQ(buffer_size_through_pointers(), 16); // the ARB functions in the core pointers
	EXPECT_TRUE(has_extension(T::ext_framebuffer_object));
	expect_granted({MaterialQualityType::low, false, false, false,
		"Can`t use shaders, because only OpenGL 1.3 is supported and not OpenGL 2.0.\n" +
			no_medium_quality});
}

TEST(OpenglDriver, Version15HasBufferObjectsButNoShaders)
{
	if (!start_driver("MESA_GL_VERSION_OVERRIDE", "1.5"))
	{
		GTEST_SKIP() << own_process;
	}
	EXPECT_EQ(get_opengl_version(), L"1.5");
	EXPECT_TRUE(has_opengl_version_1_5());
	EXPECT_FALSE(has_opengl_version_2_0());
	// Shaders became core in 2.0 and buffer objects in 1.5, so this version has the second without
	// the first.
	EXPECT_EQ(gl::glCreateShader, nullptr);
	EXPECT_EQ(buffer_size_through_pointers(), 16);
	expect_granted({MaterialQualityType::low, false, false, false,
		"Can`t use shaders, because only OpenGL 1.5 is supported and not OpenGL 2.0.\n" +
			no_medium_quality});
}

TEST(OpenglDriver, Version20GrantsShaders)
{
	if (!start_driver("MESA_GL_VERSION_OVERRIDE", "2.0"))
	{
		GTEST_SKIP() << own_process;
	}
	EXPECT_EQ(get_opengl_version(), L"2.0");
	EXPECT_FALSE(has_opengl_version_2_1());
	// Matrices that are not square came with 2.1. Their pointer is null here while ordinary
	// shaders still compile.
	EXPECT_EQ(gl::glUniformMatrix2x3fv, nullptr);
	EXPECT_TRUE(compiles_a_shader());
	expect_granted({MaterialQualityType::medium, true, true, true, ""});
}

TEST(OpenglDriver, RemovedExtensionsAreNotOffered)
{
	if (!start_driver("MESA_EXTENSION_OVERRIDE",
			"-GL_EXT_framebuffer_object -GL_ARB_vertex_buffer_object"))
	{
		GTEST_SKIP() << own_process;
	}
	EXPECT_EQ(get_opengl_version(), L"2.1");
	EXPECT_FALSE(has_extension(T::ext_framebuffer_object));
	// The override does not name the blit extension, yet it must not be offered once framebuffer
	// objects are gone.
	EXPECT_FALSE(has_extension(T::ext_framebuffer_blit));
	// Buffer objects are part of the version, whatever the string says.
	EXPECT_TRUE(has_extension(T::arb_vertex_buffer_object));
	// Shaders are untouched, so the quality stays medium; just the two effects that need
	// framebuffer objects are dropped.
	expect_granted({MaterialQualityType::medium, true, false, false,
		"Can`t use reflections, because 'GL_EXT_framebuffer_object' extension is missing.\n"
		"Can`t use shadows, because 'GL_EXT_framebuffer_object' extension is missing.\n"});
}

TEST(OpenglDriver, Version13WithoutBufferObjects)
{
	// start_driver sets a single variable, so the second is set here, before the call that creates
	// the context.
	setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_vertex_buffer_object", 1);
	if (!start_driver("MESA_GL_VERSION_OVERRIDE", "1.3"))
	{
		GTEST_SKIP() << own_process;
	}
	EXPECT_EQ(get_opengl_version(), L"1.3");
	EXPECT_FALSE(has_extension(T::arb_vertex_buffer_object));
	// Neither the version nor an extension supplies buffer objects now, so nothing fills the
	// pointer.
	EXPECT_EQ(gl::glBindBuffer, nullptr);
	test::ScopedDir data;
	test::write_config(test::ConfigFile(), data);
	test::ConfigContext config;
	load_config(config.context, L"config.xml");
	EXPECT_FALSE(
		config.context.get_quality_settings().is_extension_allowed(T::arb_vertex_buffer_object));
}
