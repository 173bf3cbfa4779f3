#pragma once

#include <cstdint>
#include <vector>

namespace loamwick::test
{
	/// One real OpenGL context per test program: EGL on Mesa's surfaceless platform (no X server
	/// needed, so test programs run in parallel). Drawing goes into a frame buffer object with a
	/// colour and a depth-stencil render buffer.
	class GlContext
	{
	public:
		/// Creates the context on first call and makes it current.
		static GlContext &get();
		/// Whether this process has its context already: driver settings from the environment
		/// (MESA_GL_VERSION_OVERRIDE, ...) only take effect before.
		static bool is_created();

		/// Resolves an OpenGL entry point by name (eglGetProcAddress), for the extension layer.
		static void *get_proc_address(const char *name);

		/// Binds a width × height frame buffer (recreated when the size changes) and sets the
		/// viewport to it.
		void bind_framebuffer(int width, int height);
		/// RGBA bytes of the bound frame buffer, bottom row first.
		std::vector<std::uint8_t> read_pixels() const;
		int width() const { return fb_width; }
		int height() const { return fb_height; }

	private:
		GlContext();

		void *display = nullptr;
		void *context = nullptr;
		unsigned framebuffer = 0;
		unsigned colour = 0;
		unsigned depth = 0;
		int fb_width = 0;
		int fb_height = 0;
	};
}
