/*
 * Applies blend states and a material surface to a real context and reads the result back with
 * OpenGL queries. The fixture first loads the gl:: pointers and sets unusual blend values, so a
 * test can tell what apply() wrote from what it left alone. The expected values are therefore
 * either those of the state or those from SetUp().
 */
#include "image_fixtures.hpp"
#include "support/gl_context.hpp"
#include "support/temp_dir.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/fs/xml_file.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/blend_state.hpp"
#include "loamwick/image/material_surface.hpp"

#include <gtest/gtest.h>

namespace loamwick
{
	namespace
	{
		using B = BlendFunctionType;
		using M = BlendModeType;

		class BlendGlTest : public test::GlTest
		{
		protected:
			void SetUp() override
			{
				// The base fixture goes first, and the pointers must be loaded before the gl::
				// calls below use them.
				GlTest::SetUp();
				init_opengl_extensions(&test::GlContext::get_proc_address);
				// A state that every call of apply() has to overwrite.
				glEnable(GL_BLEND);
				// No state in these tests asks for the destination functions, so finding one
				// afterwards means that apply() did not set it.
				gl::glBlendFuncSeparate(GL_DST_COLOR, GL_DST_COLOR, GL_DST_ALPHA, GL_DST_ALPHA);
				// Colour and alpha start with different modes. The test that applies max can rely
				// on the colour equation, which starts at GL_MIN, but not on alpha, which is
				// GL_MAX already.
				gl::glBlendEquationSeparate(GL_MIN, GL_MAX);
				gl::glBlendColor(0.5f, 0.5f, 0.5f, 0.5f);
			}

			static GLint integer(GLenum name)
			{
				GLint value = 0;
				glGetIntegerv(name, &value);
				return value;
			}

			static Vec4 blend_color()
			{
				Vec4 value;
				glGetFloatv(GL_BLEND_COLOR, value.data());
				return value;
			}
		};

		BlendState blend(M color_mode, M alpha_mode, B source_color, B dest_color, B source_alpha,
			B dest_alpha)
		{
			BlendState state;
			state.set_color_mode(color_mode);
			state.set_alpha_mode(alpha_mode);
			state.set_source_color_function(source_color);
			state.set_dest_color_function(dest_color);
			state.set_source_alpha_function(source_alpha);
			state.set_dest_alpha_function(dest_alpha);
			// Set for every state, whether or not a function uses it, so the tests can check that
			// apply() uploads the colour only when it is needed.
			state.set_color({0.1f, 0.2f, 0.3f, 0.4f});
			return state;
		}

	}

	TEST_F(BlendGlTest, DefaultStateDisablesBlendingAndTouchesNothingElse)
	{
		BlendState state;
		// A constant colour alone must not count as blending: the state stays disabled, and the
		// 0.5 values from SetUp() survive.
		state.set_color({1, 1, 1, 1});
		EXPECT_FALSE(state.is_enabled());
		state.apply();
		EXPECT_FALSE(glIsEnabled(GL_BLEND));
		EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_DST_COLOR);
		EXPECT_EQ(integer(GL_BLEND_EQUATION_RGB), GL_MIN);
		EXPECT_EQ(blend_color(), (Vec4{0.5f, 0.5f, 0.5f, 0.5f}));
	}

	TEST_F(BlendGlTest, EqualFunctionsAndModesUseTheCombinedCalls)
	{
		const BlendState state = blend(M::add, M::add, B::source_alpha, B::one_minus_source_alpha,
			B::source_alpha, B::one_minus_source_alpha);
		EXPECT_TRUE(state.is_enabled());
		EXPECT_FALSE(state.has_separate_functions());
		EXPECT_FALSE(state.uses_constant_color());
		state.apply();
		EXPECT_TRUE(glIsEnabled(GL_BLEND));
		EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
		// The combined calls set colour and alpha together, so the alpha queries must give the
		// same values as the colour ones.
		EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), GL_SRC_ALPHA);
		EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
		EXPECT_EQ(integer(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
		EXPECT_EQ(integer(GL_BLEND_EQUATION_ALPHA), GL_FUNC_ADD);
		// No function here refers to the constant colour, so the one from SetUp() stays instead of
		// 0.1 to 0.4.
		EXPECT_EQ(blend_color(), (Vec4{0.5f, 0.5f, 0.5f, 0.5f}));
	}

	TEST_F(BlendGlTest, SeparateFunctionsModesAndTheConstantColour)
	{
		// Only the destination alpha function uses the constant colour, and that one use must be
		// enough to have it uploaded.
		const BlendState state = blend(M::sub, M::rev_sub, B::source_alpha, B::zero, B::one,
			B::constant_alpha);
		EXPECT_TRUE(state.has_separate_functions());
		EXPECT_TRUE(state.has_separate_modes());
		EXPECT_TRUE(state.uses_constant_color());
		state.apply();
		EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
		EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_ZERO);
		EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), GL_ONE);
		EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), GL_CONSTANT_ALPHA);
		EXPECT_EQ(integer(GL_BLEND_EQUATION_RGB), GL_FUNC_SUBTRACT);
		EXPECT_EQ(integer(GL_BLEND_EQUATION_ALPHA), GL_FUNC_REVERSE_SUBTRACT);
		EXPECT_EQ(blend_color(), (Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
	}

	TEST_F(BlendGlTest, OnlyTheModeDifferingFromTheDefaultEnablesBlending)
	{
		// One and zero pass the source through unchanged, as with blending off, so only the max
		// mode gives a reason to enable it.
		const BlendState state = blend(M::max, M::max, B::one, B::zero, B::one, B::zero);
		EXPECT_TRUE(state.is_enabled());
		state.apply();
		EXPECT_TRUE(glIsEnabled(GL_BLEND));
		EXPECT_EQ(integer(GL_BLEND_EQUATION_RGB), GL_MAX);
		EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_ONE);
	}

	TEST_F(BlendGlTest, MissingEntryPointsFallBackWithOneWarning)
	{
		const test::LogTail warnings("warnings.log");
		const auto separate = gl::glBlendFuncSeparate;
		// Makes the driver look as if it lacked the function. The pointer is global, so it is put
		// back after the two calls.
		gl::glBlendFuncSeparate = nullptr;
		const BlendState state = blend(M::add, M::add, B::source_alpha, B::one, B::one, B::one);
		state.apply();
		// The second call must fall back again without adding a second line to the log.
		state.apply();
		gl::glBlendFuncSeparate = separate;
		EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
		// The state asks for GL_ONE here, but the fallback has only one pair of functions to set,
		// so alpha takes the colour's source function.
		EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), GL_SRC_ALPHA);
		EXPECT_EQ(warnings.text(), "Can`t set the blend state fully, because 'glBlendFuncSeparate' is "
								   "missing.\n");
	}

	TEST_F(BlendGlTest, SurfaceSetsTheMaterialOfBothFaces)
	{
		XmlFile reader(test::memory_source(L"m.xml",
			"<surface><emission>0.1 0 0 1</emission><ambient>0 0.2 0 1</ambient>"
			"<diffuse>0 0 0.3 1</diffuse><specular>0.5 0.25 1 1</specular>"
			"<shininess>32</shininess></surface>"));
		MaterialSurface surface;
		surface.load_xml(reader);
		// The getter gives three components, while the alpha of 1 from the file shows up in the
		// query of GL_SPECULAR below.
		EXPECT_EQ(surface.get_specular_color(), (Vec3{0.5f, 0.25f, 1}));
		surface.apply();
		// OpenGL keeps a material for each face, and glGetMaterialfv accepts only one face at a
		// time, so both are queried in turn.
		for (const GLenum face : {GL_FRONT, GL_BACK})
		{
			Vec4 value;
			glGetMaterialfv(face, GL_EMISSION, value.data());
			EXPECT_EQ(value, (Vec4{0.1f, 0, 0, 1}));
			glGetMaterialfv(face, GL_DIFFUSE, value.data());
			EXPECT_EQ(value, (Vec4{0, 0, 0.3f, 1}));
			glGetMaterialfv(face, GL_SPECULAR, value.data());
			EXPECT_EQ(value, (Vec4{0.5f, 0.25f, 1, 1}));
			GLfloat shininess = 0;
			glGetMaterialfv(face, GL_SHININESS, &shininess);
			EXPECT_EQ(shininess, 32.0f);
		}
	}
}
