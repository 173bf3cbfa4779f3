/*
 * Wraps the compilation of one GLSL stage: the source is read whole through the file system,
 * handed to OpenGL and compiled, with the driver's info log reported on success as well as on
 * failure. Call set_source before compile. The two info log functions share one reader that
 * differs just in the OpenGL calls it is given.
 */
#include "loamwick/shader/shader_object.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/file_system.hpp"

#include <limits>
#include <vector>

namespace loamwick
{
	namespace
	{
		// Asks for the log's length first, then fetches the text. The length counts the
		// terminating null but the written count does not: a log of "ok" and a line break has
		// length 4 and written 3, and comes back as "ok".
		template <typename GetLength, typename GetLog>
		std::wstring read_info_log(GLuint object, GetLength get_length, GetLog get_log)
		{
			GLint length = 0;
			get_length(object, GL_INFO_LOG_LENGTH, &length);
			if (length <= 0)
			{
				return {};
			}
			std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
			GLsizei written = 0;
			get_log(object, length, &written, text.data());
			std::string log(text.data(), static_cast<std::size_t>(std::max(written, 0)));
			while (!log.empty() && (log.back() == '\n' || log.back() == '\r'))
			{
				log.pop_back();
			}
			return utf8_to_wstring(log);
		}
	}

	std::wstring get_shader_info_log(GLuint shader)
	{
		return read_info_log(shader, gl::glGetShaderiv, gl::glGetShaderInfoLog);
	}

	std::wstring get_program_info_log(GLuint program)
	{
		return read_info_log(program, gl::glGetProgramiv, gl::glGetProgramInfoLog);
	}

	// Creates the OpenGL object at once, so a context must be current here, and again when the
	// destructor deletes it.
	ShaderObject::ShaderObject(GLenum stage, FileSystem &file_system)
		: stage(stage), file_system(file_system), object(gl::glCreateShader(stage))
	{
	}

	ShaderObject::~ShaderObject()
	{
		gl::glDeleteShader(object);
	}

	void ShaderObject::set_source(const std::wstring &file_name)
	{
		const auto source = file_system.get_data_source(file_name);
		const auto size = source->get_size();
		// OpenGL takes the length as a signed GLint, so a larger size would turn negative in the
		// cast below.
		if (size > static_cast<std::uint32_t>(std::numeric_limits<GLint>::max()))
		{
			throw io_error(format_message(L"Can`t read %1%.", file_name));
		}
		std::vector<char> text(size);
		if (size != 0)
		{
			source->read(text.data(), size);
		}
		const GLchar *string = text.data();
		// The buffer has no terminating null, so the length must be passed explicitly.
		const auto length = static_cast<GLint>(size);
		gl::glShaderSource(object, 1, &string, &length);
	}

	void ShaderObject::compile()
	{
		gl::glCompileShader(object);
		GLint status = GL_FALSE;
		gl::glGetShaderiv(object, GL_COMPILE_STATUS, &status);
		const auto log = get_shader_info_log(object);
		if (status != GL_TRUE)
		{
			throw opengl_error(format_message(L"Shader compile error: %1%", log));
		}
		log_info(LogCategoryType::shader, format_message(L"Shader compile successful: %1%", log));
	}
}
