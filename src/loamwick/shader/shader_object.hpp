#pragma once

#include "loamwick/gl/opengl.hpp"

#include <string>

namespace loamwick
{
	class FileSystem;

	/// One OpenGL shader object of one stage, with its source read through the file system.
	/// Deleting it while it is attached to a program leaves it alive with the program.
	class ShaderObject
	{
	public:
		/// stage: GL_VERTEX_SHADER or GL_FRAGMENT_SHADER.
		ShaderObject(GLenum stage, FileSystem &file_system);
		~ShaderObject();

		ShaderObject(const ShaderObject &) = delete;
		ShaderObject &operator=(const ShaderObject &) = delete;

		/// Replaces the source with the whole file.
		void set_source(const std::wstring &file_name);
		/// Fails with the driver's info log.
		void compile();

		/// The OpenGL shader object.
		GLuint get_object() const { return object; }
		/// The stage, GL_VERTEX_SHADER or GL_FRAGMENT_SHADER.
		GLenum get_stage() const { return stage; }

	private:
		GLenum stage;
		FileSystem &file_system;
		GLuint object = 0;
	};

	/// The info log of a shader or program object, without trailing line breaks.
	std::wstring get_shader_info_log(GLuint shader);
	std::wstring get_program_info_log(GLuint program);
}
