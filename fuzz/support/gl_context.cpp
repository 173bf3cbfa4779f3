#include "support/gl_context.hpp"

#include "loamwick/gl/opengl_extension.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>

namespace loamwick::fuzz
{
	namespace
	{
		[[noreturn]] void fail(const char *what)
		{
			std::fprintf(stderr, "fuzz: %s\n", what);
			std::exit(2);
		}

		void bind_framebuffer()
		{
			GLuint framebuffer = 0;
			GLuint buffers[2] = {};
			glGenFramebuffers(1, &framebuffer);
			glGenRenderbuffers(2, buffers);
			glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
			glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 64);
			glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
			glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 64, 64);
			glBindRenderbuffer(GL_RENDERBUFFER, 0);
			glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
			glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
				buffers[0]);
			glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
				buffers[1]);
			glViewport(0, 0, 64, 64);
		}
	}

	void create_gl_context()
	{
		auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
			eglGetProcAddress("eglGetPlatformDisplayEXT"));
		if (get_platform_display == nullptr)
		{
			fail("EGL has no eglGetPlatformDisplayEXT");
		}
		EGLDisplay display =
			get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
		if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) ||
			!eglBindAPI(EGL_OPENGL_API))
		{
			fail("cannot open the surfaceless EGL display with desktop OpenGL");
		}
		const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
			EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
		EGLContext context =
			eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
		if (context == EGL_NO_CONTEXT ||
			!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
		{
			fail("cannot make an OpenGL context current");
		}
		bind_framebuffer();
		init_opengl_extensions(
			[](const char *name) { return reinterpret_cast<void *>(eglGetProcAddress(name)); });
	}
}
