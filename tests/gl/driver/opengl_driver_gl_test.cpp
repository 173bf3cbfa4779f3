// The extension layer on a driver that Mesa's override variables make older or poorer. Mesa reads
// them once, when a process makes its first context: every case runs in a process of its own,
// with the environment that CTest gives it (tests/CMakeLists.txt), and fails in any other.
#include "resource/config_test_support.hpp"
#include "gl/gl_driver_test_support.hpp"

#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/resource/load_config.hpp"
#include "support/gl_context.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace loamwick;
using loamwick::test::GlContext;
using T = OpenglExtensionType;

namespace
{
	/// Mesa's override variables as a case needs them; null: unset.
	struct DriverEnvironment
	{
		const char *gl_version;
		const char *extensions;
	};

	std::string describe(const char *value)
	{
		return value == nullptr ? std::string("unset") : std::string("'").append(value).append("'");
	}

	/// Checks the environment, then creates this process's context and initialises the layer.
	testing::AssertionResult start_driver(const DriverEnvironment &needed)
	{
		const std::pair<const char *, const char *> variables[] = {
			{"MESA_GL_VERSION_OVERRIDE", needed.gl_version},
			{"MESA_EXTENSION_OVERRIDE", needed.extensions}};
		for (const auto &[variable, value] : variables)
		{
			const char *actual = std::getenv(variable);
			const bool same = actual == nullptr || value == nullptr
				? actual == value
				: std::string(actual) == value;
			if (!same)
			{
				return testing::AssertionFailure()
					<< variable << " is " << describe(actual) << ", but this case needs it "
					<< describe(value) << ": run it through ctest, which sets it";
			}
		}
		if (GlContext::is_created())
		{
			return testing::AssertionFailure()
				<< "this process made its context before: run one case per process, as ctest does";
		}
		GlContext::get();
		init_opengl_extensions(&GlContext::get_proc_address);
		return testing::AssertionSuccess();
	}
}

TEST(OpenglDriver, Version13UsesExtensionsForWhatItLacks)
{
	ASSERT_TRUE(start_driver({"1.3", nullptr}));
	EXPECT_EQ(get_opengl_version(), L"1.3");
	EXPECT_FALSE(has_opengl_version_1_4());
	EXPECT_EQ(gl::glUseProgram, nullptr);
	EXPECT_EQ(gl::glWindowPos2i, nullptr);
	EXPECT_TRUE(has_extension(T::ext_blend_minmax));
	EXPECT_NE(gl::glBlendEquation, nullptr);
	EXPECT_TRUE(has_extension(T::arb_vertex_buffer_object));
	EXPECT_EQ(test::buffer_size_through_pointers(), 16); // the ARB functions in the core pointers
	EXPECT_TRUE(has_extension(T::ext_framebuffer_object));
	test::expect_granted({MaterialQualityType::low, false, false, false,
		"Can`t use shaders, because only OpenGL 1.3 is supported and not OpenGL 2.0.\n" +
			test::no_medium_quality});
}

TEST(OpenglDriver, Version15HasBufferObjectsButNoShaders)
{
	ASSERT_TRUE(start_driver({"1.5", nullptr}));
	EXPECT_EQ(get_opengl_version(), L"1.5");
	EXPECT_TRUE(has_opengl_version_1_5());
	EXPECT_FALSE(has_opengl_version_2_0());
	EXPECT_EQ(gl::glCreateShader, nullptr);
	EXPECT_EQ(test::buffer_size_through_pointers(), 16);
	test::expect_granted({MaterialQualityType::low, false, false, false,
		"Can`t use shaders, because only OpenGL 1.5 is supported and not OpenGL 2.0.\n" +
			test::no_medium_quality});
}

TEST(OpenglDriver, Version20GrantsShaders)
{
	ASSERT_TRUE(start_driver({"2.0", nullptr}));
	EXPECT_EQ(get_opengl_version(), L"2.0");
	EXPECT_FALSE(has_opengl_version_2_1());
	EXPECT_EQ(gl::glUniformMatrix2x3fv, nullptr);
	EXPECT_TRUE(test::compiles_a_shader());
	test::expect_granted({MaterialQualityType::medium, true, true, true, ""});
}

TEST(OpenglDriver, RemovedExtensionsAreNotOffered)
{
	ASSERT_TRUE(start_driver({nullptr, "-GL_EXT_framebuffer_object -GL_ARB_vertex_buffer_object"}));
	EXPECT_EQ(get_opengl_version(), L"2.1");
	EXPECT_FALSE(has_extension(T::ext_framebuffer_object));
	EXPECT_FALSE(has_extension(T::ext_framebuffer_blit));
	// Buffer objects are part of the version, whatever the string says.
	EXPECT_TRUE(has_extension(T::arb_vertex_buffer_object));
	test::expect_granted({MaterialQualityType::medium, true, false, false,
		"Can`t use reflections, because 'GL_EXT_framebuffer_object' extension is missing.\n"
		"Can`t use shadows, because 'GL_EXT_framebuffer_object' extension is missing.\n"});
}

TEST(OpenglDriver, Version13WithoutBufferObjects)
{
	ASSERT_TRUE(start_driver({"1.3", "-GL_ARB_vertex_buffer_object"}));
	EXPECT_EQ(get_opengl_version(), L"1.3");
	EXPECT_FALSE(has_extension(T::arb_vertex_buffer_object));
	EXPECT_EQ(gl::glBindBuffer, nullptr);
	test::ScopedDir data;
	test::write_config(test::ConfigFile(), data);
	test::ConfigContext config;
	load_config(config.context, L"config.xml");
	EXPECT_FALSE(
		config.context.get_quality_settings().is_extension_allowed(T::arb_vertex_buffer_object));
}
