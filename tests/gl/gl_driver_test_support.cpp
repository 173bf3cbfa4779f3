/*
 * Probes the initialised extension layer in two ways: by loading a configuration that asks for
 * every feature and comparing what was granted, and by calling OpenGL through the gl:: pointers.
 * The layer must be initialised on a current context first, since the pointers are called without
 * a null check.
 */
#include "gl_driver_test_support.hpp"

#include "resource/config_test_support.hpp"

#include "loamwick/gl/opengl.hpp"
#include "loamwick/resource/load_config.hpp"

#include <gtest/gtest.h>

namespace loamwick::test
{
	const std::string no_medium_quality =
		"Need shaders for material quality medium.\n"
		"Can`t use reflections, because at least medium material quality is needed.\n"
		"Can`t use shadows, because at least medium material quality is needed.\n";

	void expect_granted(const Granted &expected)
	{
		ScopedDir data;
		ConfigFile file;
		file.material_quality = "medium";
		file.use_shaders = file.use_reflections = file.use_shadows = true;
		write_config(file, data);
		ConfigContext config;
		// Watching starts before load_config, so that the warnings it writes are the ones
		// compared.
		const LogWatch warnings("warnings.log");
		load_config(config.context, L"config.xml");
		const auto &settings = config.context.get_quality_settings();
		EXPECT_EQ(settings.get_material_quality(), expected.quality);
		EXPECT_EQ(settings.get_use_shaders(), expected.shaders);
		EXPECT_EQ(settings.get_use_reflections(), expected.reflections);
		EXPECT_EQ(settings.get_use_shadows(), expected.shadows);
		EXPECT_EQ(warnings.added(), expected.warnings);
	}

	int buffer_size_through_pointers()
	{
		GLuint buffer = 0;
		gl::glGenBuffers(1, &buffer);
		gl::glBindBuffer(GL_ARRAY_BUFFER, buffer);
		const float data[4] = {1, 2, 3, 4};
		gl::glBufferData(GL_ARRAY_BUFFER, sizeof(data), data, GL_STATIC_DRAW);
		// Starts at 0, so a query that writes nothing cannot pass for the expected 16 bytes, four
		// floats of 4 bytes.
		GLint size = 0;
		gl::glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
		gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
		gl::glDeleteBuffers(1, &buffer);
		return size;
	}

	bool compiles_a_shader()
	{
		const GLuint shader = gl::glCreateShader(GL_VERTEX_SHADER);
		// Without a #version line this is GLSL 1.10, where the built-in ftransform() is available,
		// so an OpenGL 2.0 driver can compile it.
		const char *source = "void main() { gl_Position = ftransform(); }";
		gl::glShaderSource(shader, 1, &source, nullptr);
		gl::glCompileShader(shader);
		GLint status = 0;
		gl::glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
		gl::glDeleteShader(shader);
		return status == GL_TRUE;
	}
}
