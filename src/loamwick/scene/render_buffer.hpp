#pragma once

#include "loamwick/gl/opengl.hpp"

#include <cstdint>

namespace loamwick
{
	/// Owns one OpenGL render buffer object: the depth (and stencil) target of a frame buffer
	/// that names no depth texture.
	class RenderBuffer
	{
	public:
		/// Allocates the storage; samples above 0 need GL_EXT_framebuffer_multisample.
		RenderBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t samples,
			GLenum format);
		~RenderBuffer();

		RenderBuffer(const RenderBuffer &) = delete;
		RenderBuffer &operator=(const RenderBuffer &) = delete;

		/// Attaches it to the bound frame buffer object at the attachment point.
		void attach(GLenum attachment) const;

		/// The OpenGL render buffer object.
		GLuint get_render_buffer_id() const { return render_buffer_id; }
		/// Its width in pixels.
		std::uint32_t get_width() const { return width; }
		/// Its height in pixels.
		std::uint32_t get_height() const { return height; }
		/// Samples per pixel; 0 without multisampling.
		std::uint32_t get_samples() const { return samples; }
		/// Its internal format.
		GLenum get_format() const { return format; }

	private:
		GLuint render_buffer_id = 0;
		std::uint32_t width;
		std::uint32_t height;
		std::uint32_t samples;
		GLenum format;
	};
}
