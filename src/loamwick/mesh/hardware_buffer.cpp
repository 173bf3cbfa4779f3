/*
 * Manages the life of an OpenGL buffer object: the constructor generates its name, upload fills it
 * and the destructor deletes it. Filling and deleting go through GlBindingState, while generating
 * a name changes no binding.
 */
#include "loamwick/mesh/hardware_buffer.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/gl/gl_binding_state.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/mesh/memory_buffer.hpp"

namespace loamwick
{
	HardwareBuffer::HardwareBuffer()
	{
		// Tested before glGenBuffers, whose entry point may be absent without the extension.
		if (!has_extension(OpenglExtensionType::arb_vertex_buffer_object))
		{
			throw internal_error(
				format_message(L"Can`t use hardware buffer, because '%1%' extension is missing.",
					OpenglExtensionType::arb_vertex_buffer_object));
		}
		GLuint name = 0;
		gl::glGenBuffers(1, &name);
		id = name;
	}

	HardwareBuffer::~HardwareBuffer()
	{
		GlBindingState::get().delete_buffer(id);
	}

	HardwareBufferSharedPtr HardwareBuffer::upload(std::uint32_t target, const MemoryBuffer &memory)
	{
		auto buffer = std::make_shared<HardwareBuffer>();
		buffer->set_size(static_cast<std::uint32_t>(memory.get_size()));
		GlBindingState::get().upload(target, buffer->get_id(), memory.get_data(), memory.get_size());
		return buffer;
	}
}
