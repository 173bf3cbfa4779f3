/*
 * Allocates an OpenGL render buffer in the constructor, frees it in the destructor and attaches it
 * to whichever frame buffer is bound. The sample count decides the storage: 0 ends with plain
 * storage, a larger count with multisampled storage. Both extension checks throw, so an object
 * that exists has a valid id for the other methods.
 */
#include "loamwick/scene/render_buffer.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/gl/opengl_extension.hpp"

namespace loamwick
{
	namespace
	{
		[[noreturn]] void throw_missing(const wchar_t *format, OpenglExtensionType extension)
		{
			throw internal_error(format_message(format, extension));
		}
	}

	RenderBuffer::RenderBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t samples,
		GLenum format)
		: width(width), height(height), samples(samples), format(format)
	{
		// Checked before the first OpenGL call, so this throw has nothing to release.
		if (!has_extension(OpenglExtensionType::ext_framebuffer_object))
		{
			throw_missing(L"Can`t use render buffer, because '%1%' extension is missing.",
				OpenglExtensionType::ext_framebuffer_object);
		}
		const auto size_x = static_cast<GLsizei>(width);
		const auto size_y = static_cast<GLsizei>(height);
		gl::glGenRenderbuffersEXT(1, &render_buffer_id);
		gl::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, render_buffer_id);
		gl::glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, format, size_x, size_y);
		if (samples == 0)
		{
			gl::glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, format, size_x, size_y);
			return;
		}
		if (!has_extension(OpenglExtensionType::ext_framebuffer_multisample))
		{
			// The destructor does not run for an object that was never built.
			gl::glDeleteRenderbuffersEXT(1, &render_buffer_id);
			throw_missing(L"Can`t use frame buffer multisample, because '%1%' extension is missing.",
				OpenglExtensionType::ext_framebuffer_multisample);
		}
		// OpenGL may grant more samples than requested; get_samples() still reports the requested
		// count.
		gl::glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT,
			static_cast<GLsizei>(samples), format, size_x, size_y);
	}

	RenderBuffer::~RenderBuffer()
	{
		// Needs the OpenGL context that owns the buffer to be current.
		gl::glDeleteRenderbuffersEXT(1, &render_buffer_id);
	}

	void RenderBuffer::attach(GLenum attachment) const
	{
		gl::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT,
			render_buffer_id);
	}
}
