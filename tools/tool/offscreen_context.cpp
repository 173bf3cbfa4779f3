/*
 * Opens a display on Mesa's surfaceless EGL platform and makes a compatibility context current
 * with no surface. The members are set only once every step has succeeded, and the destructor
 * releases them in reverse order.
 */
#include "offscreen_context.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <stdexcept>

namespace loamwick::tool
{
	OffscreenContext::OffscreenContext()
	{
		// An extension function has to be looked up at run time; a null result ends in the same
		// error as a missing display.
		auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
			eglGetProcAddress("eglGetPlatformDisplayEXT"));
		EGLDisplay egl_display = get_platform_display == nullptr
			? EGL_NO_DISPLAY
			: get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
		if (egl_display == EGL_NO_DISPLAY || !eglInitialize(egl_display, nullptr, nullptr))
		{
			throw std::runtime_error("cannot open an OpenGL driver without a display "
									 "(EGL's surfaceless platform of Mesa)");
		}
		const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
			EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
		EGLContext egl_context = eglBindAPI(EGL_OPENGL_API)
			? eglCreateContext(egl_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes)
			: EGL_NO_CONTEXT;
		if (egl_context == EGL_NO_CONTEXT ||
			!eglMakeCurrent(egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl_context))
		{
			// The destructor does not run after a throwing constructor, so the display is closed
			// here.
			eglTerminate(egl_display);
			throw std::runtime_error("cannot create an OpenGL context without a display");
		}
		display = egl_display;
		context = egl_context;
	}

	OffscreenContext::~OffscreenContext()
	{
		// A context that is still current would only be marked for destruction, so it is released
		// first.
		eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
		eglDestroyContext(display, context);
		eglTerminate(display);
	}

	void *OffscreenContext::get_proc_address(const char *name)
	{
		return reinterpret_cast<void *>(eglGetProcAddress(name));
	}
}
