/*
 * Puts the shared context into a known state before each OpenGL test and reports errors left
 * pending afterwards.
 */
#include "support/gl_context.hpp"

#include "loamwick/gl/opengl_extension.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

namespace loamwick::test
{
	void GlTest::SetUp()
	{
		auto &gl = GlContext::get();
		static const bool extensions_ready = [] {
			init_opengl_extensions(&GlContext::get_proc_address);
			return true;
		}();
		(void)extensions_ready;
		gl.bind_framebuffer(64, 64);
		glClearColor(0, 0, 0, 0);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
		// One call clears one recorded error, so this repeats until nothing earlier can be blamed
		// on the test.
		while (glGetError() != GL_NO_ERROR)
		{
		}
	}

	void GlTest::TearDown()
	{
		EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "OpenGL error left pending";
	}
}
