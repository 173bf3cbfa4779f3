#include "loamwick/mesh/hardware_buffer.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/opengl.hpp"
#include "loamwick/core/opengl_extension.hpp"

namespace loamwick
{
	HardwareBuffer::HardwareBuffer()
	{
		if (!has_extension(OpenglExtensionType::arb_vertex_buffer_object))
		{
			throw internal_error(
				format_message(L"Can`t use hardware buffer, because '%1%' extension is missing.",
					OpenglExtensionType::arb_vertex_buffer_object),
				__FILE__, "loamwick::HardwareBuffer::HardwareBuffer", __LINE__);
		}
		GLuint name = 0;
		gl::glGenBuffers(1, &name);
		id = name;
	}

	HardwareBuffer::~HardwareBuffer()
	{
		const GLuint name = id;
		gl::glDeleteBuffers(1, &name);
	}
}
