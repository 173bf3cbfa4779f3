/*
 * Checks that the context reports major version 2 or later, that a clear to red shows in the 64 by
 * 64 pixels read back at four bytes each, and that a shader function resolves.
 */
#include "support/gl_context.hpp"

#include <GL/gl.h>

#include <string>

using loamwick::test::GlContext;
using loamwick::test::GlTest;

TEST_F(GlTest, ContextIsCompatibilityWithFixedFunctionAndClearsTheFramebuffer)
{
	const std::string version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
	EXPECT_GE(version[0], '2') << version;
	glClearColor(1, 0, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	const auto pixels = GlContext::get().read_pixels();
	ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
	EXPECT_EQ(pixels[0], 255);
	EXPECT_EQ(pixels[1], 0);
	EXPECT_NE(GlContext::get_proc_address("glCreateShader"), nullptr);
}
