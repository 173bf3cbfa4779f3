// A program on the installed engine alone: its own EGL context without a window, a scene that
// reads config.xml in the working directory and loads the start map, one frame drawn into a
// frame buffer object. Exits 0 when the world was drawn, 1 with the reason otherwise.
#define GL_GLEXT_PROTOTYPES

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/version.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/world/world_scene.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	constexpr int width = 320;
	constexpr int height = 240;

	void make_context()
	{
		auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
			eglGetProcAddress("eglGetPlatformDisplayEXT"));
		EGLDisplay display = get_display
			? get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
			: EGL_NO_DISPLAY;
		if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) ||
			!eglBindAPI(EGL_OPENGL_API))
		{
			throw std::runtime_error("no surfaceless EGL display with desktop OpenGL");
		}
		const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
			EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
		EGLContext context =
			eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
		if (context == EGL_NO_CONTEXT ||
			!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
		{
			throw std::runtime_error("no current OpenGL context");
		}
	}

	// Without a window there is no default frame buffer: the frame goes into one of our own.
	void bind_frame_buffer()
	{
		GLuint frame_buffer = 0;
		GLuint buffers[2] = {};
		glGenFramebuffers(1, &frame_buffer);
		glGenRenderbuffers(2, buffers);
		glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
		glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
		glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
		glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
		glBindFramebuffer(GL_FRAMEBUFFER, frame_buffer);
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
			buffers[1]);
		if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
		{
			throw std::runtime_error("incomplete frame buffer");
		}
		glViewport(0, 0, width, height);
	}

	// The share of pixels that the frame changed from the black it was cleared to.
	double drawn_share()
	{
		std::vector<unsigned char> pixels(width * height * 4);
		glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
		int drawn = 0;
		for (std::size_t i = 0; i < pixels.size(); i += 4)
		{
			drawn += pixels[i] + pixels[i + 1] + pixels[i + 2] > 24 ? 1 : 0;
		}
		return static_cast<double>(drawn) / (width * height);
	}

	void draw_start_map()
	{
		make_context();
		bind_frame_buffer();
		loamwick::init_opengl_extensions(
			[](const char *name) { return reinterpret_cast<void *>(eglGetProcAddress(name)); });

		loamwick::WorldScene scene;
		scene.load_configuration(L"config.xml");
		glEnable(GL_DEPTH_TEST);
		glEnable(GL_CULL_FACE);
		scene.set_projection(60.0f, width, height, 1.0f, 2500.0f);
		scene.load_map(L"maps/startmap.gvx", false);
		scene.set_daylight(true);

		// Looking down on the middle of the map from above its south-west corner.
		const auto box = scene.get_bounding_box();
		const loamwick::Vec3 centre = (box.min + box.max) / 2.0f;
		glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		glTranslatef(0.0f, 0.0f, -60.0f);
		glRotatef(-50.0f, 1.0f, 0.0f, 0.0f);
		glRotatef(-135.0f, 0.0f, 0.0f, 1.0f);
		glTranslatef(-centre.x, -centre.y, -centre.z);
		scene.draw(true);
		glFinish();

		const double share = drawn_share();
		const std::size_t objects = scene.get_objects().size();
		std::printf("loamwick %s: %zu objects, %zu visible, %.0f%% of the frame drawn\n",
			std::string(loamwick::version()).c_str(), objects, scene.get_visible_objects().size(),
			share * 100.0);
		if (objects == 0 || scene.get_visible_objects().empty() || share < 0.5)
		{
			throw std::runtime_error("the start map was not drawn");
		}
		if (glGetError() != GL_NO_ERROR)
		{
			throw std::runtime_error("OpenGL error after the frame");
		}
	}
}

int main()
{
	if (loamwick::version() != PACKAGE_VERSION)
	{
		std::fprintf(stderr, "the library is %s, its package says %s\n",
			std::string(loamwick::version()).c_str(), PACKAGE_VERSION);
		return 1;
	}
	try
	{
		draw_start_map();
		return 0;
	}
	catch (const loamwick::ExtendedException &e)
	{
		std::fprintf(stderr, "%s\n", loamwick::wstring_to_utf8(e.get_text()).c_str());
	}
	catch (const std::exception &e)
	{
		std::fprintf(stderr, "%s\n", e.what());
	}
	return 1;
}
