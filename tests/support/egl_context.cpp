/*
 * Provides one windowless OpenGL context for the whole test process and an off-screen frame buffer
 * to draw into. The first get() runs the constructor, which opens the display, makes a context
 * current and binds a 64 × 64 target; later calls only make that same context current again. A
 * test then sizes the target with bind_framebuffer, draws, and copies the result out with
 * read_pixels, which depends on the size stored at the last rebuild.
 */
#include "support/egl_context.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <stdexcept>
#include <string>

namespace loamwick::test
{
	namespace
	{
		bool context_created = false;

		template <typename T>
		T load(const char *name)
		{
			auto *p = reinterpret_cast<T>(eglGetProcAddress(name));
			if (p == nullptr)
			{
				throw std::runtime_error(std::string("EGL entry point missing: ") + name);
			}
			return p;
		}
	}

	GlContext::GlContext()
	{
		auto get_platform_display =
			load<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
		EGLDisplay egl_display =
			get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
		if (egl_display == EGL_NO_DISPLAY || !eglInitialize(egl_display, nullptr, nullptr))
		{
			throw std::runtime_error("Cannot open the surfaceless EGL display");
		}
		if (!eglBindAPI(EGL_OPENGL_API))
		{
			throw std::runtime_error("EGL has no desktop OpenGL");
		}
		const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
			EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
		EGLContext egl_context =
			eglCreateContext(egl_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
		// With no surface there is no default frame buffer to draw into, so the constructor has to
		// finish by binding a frame buffer object of its own.
		if (egl_context == EGL_NO_CONTEXT ||
			!eglMakeCurrent(egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl_context))
		{
			throw std::runtime_error("Cannot create a current OpenGL context");
		}
		display = egl_display;
		context = egl_context;
		context_created = true;
		bind_framebuffer(64, 64);
	}

	GlContext &GlContext::get()
	{
		static GlContext instance;
		eglMakeCurrent(instance.display, EGL_NO_SURFACE, EGL_NO_SURFACE, instance.context);
		return instance;
	}

	bool GlContext::is_created()
	{
		return context_created;
	}

	void *GlContext::get_proc_address(const char *name)
	{
		return reinterpret_cast<void *>(eglGetProcAddress(name));
	}

	void GlContext::bind_framebuffer(int width, int height)
	{
		// The attachments are rebuilt only for a new size: asking for 64 × 64 twice keeps them and
		// their contents, whereas 64 × 32 deletes all three objects first.
		if (framebuffer == 0 || width != fb_width || height != fb_height)
		{
			if (framebuffer != 0)
			{
				glDeleteFramebuffers(1, &framebuffer);
				glDeleteRenderbuffers(1, &colour);
				glDeleteRenderbuffers(1, &depth);
			}
			glGenFramebuffers(1, &framebuffer);
			glGenRenderbuffers(1, &colour);
			glGenRenderbuffers(1, &depth);
			glBindRenderbuffer(GL_RENDERBUFFER, colour);
			glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
			glBindRenderbuffer(GL_RENDERBUFFER, depth);
			glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
			glBindRenderbuffer(GL_RENDERBUFFER, 0);
			glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
			glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
				colour);
			glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT,
				GL_RENDERBUFFER, depth);
			if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
			{
				throw std::runtime_error("The test frame buffer is incomplete");
			}
			fb_width = width;
			fb_height = height;
		}
		// Runs even when nothing was rebuilt, because drawing code may have left another frame
		// buffer or viewport set.
		glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
		glViewport(0, 0, width, height);
	}

	std::vector<std::uint8_t> GlContext::read_pixels() const
	{
		std::vector<std::uint8_t> pixels(static_cast<std::size_t>(fb_width) * fb_height * 4);
		// Rows must be tightly packed to fit the vector: an alignment of 8 left by other code
		// would pad a row of 3 pixels from 12 bytes to 16.
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glReadPixels(0, 0, fb_width, fb_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
		return pixels;
	}
}
