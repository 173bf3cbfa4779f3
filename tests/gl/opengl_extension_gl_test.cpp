// The extension layer on the real driver as it is. The driver with Mesa's overrides is tested in
// driver/, one process per case.
#include "gl_driver_test_support.hpp"

#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "support/gl_context.hpp"

#include <gtest/gtest.h>

using namespace loamwick;
using loamwick::test::GlTest;

TEST_F(GlTest, UnchangedDriverOffersEverything)
{
	EXPECT_EQ(get_opengl_version(), L"2.1");
	for (const auto &row : OpenglExtensionUtil::rows())
	{
		EXPECT_TRUE(has_extension(row.value)) << row.name;
	}
	GLint units = 0;
	glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
	EXPECT_EQ(get_max_texture_units(), units);
	EXPECT_GE(units, 2);
	EXPECT_GE(get_max_anisotropic_filter(), 2.0f);
	EXPECT_EQ(test::buffer_size_through_pointers(), 16);
	EXPECT_TRUE(test::compiles_a_shader());
	test::expect_granted({MaterialQualityType::medium, true, true, true, ""});
}
