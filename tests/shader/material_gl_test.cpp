/*
 * Runs materials against a live OpenGL context and reads the state back to see what they set and
 * what they clean up. Tests create a material through the context's manager, push a transform for
 * the fixed-function ones, call use_pass, which loads the material if need be, query the pipeline,
 * and call unuse. Simple and complex materials are judged by texture units, surface colours and
 * the modelview stack, shader materials by the current program and its uniforms. Other tests
 * provoke failures in use_pass and check what is left unloaded.
 */
#include "loamwick/core/mat4.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/texture.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/shader/complex_material.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/shader.hpp"
#include "loamwick/shader/shader_manager.hpp"
#include "loamwick/shader/shader_material.hpp"
#include "loamwick/shader/simple_material.hpp"
#include "shader_test_support.hpp"
#include "support/gl_context.hpp"

#include <gtest/gtest.h>

#include <array>

using namespace loamwick;
using test::thrown_by;
using P = RenderPassType;

namespace
{
	// Three rows of four: a quarter turn about z, then a move by (5, 6, 7). The matrix is not
	// symmetric, so a transposed upload would show.
	const std::array<float, 12> moved{0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7};

	GLint integer(GLenum name)
	{
		// OpenGL leaves the target untouched on an error, so a name it rejects reads as -1.
		GLint value = -1;
		glGetIntegerv(name, &value);
		return value;
	}

	// The face must be GL_FRONT or GL_BACK, as OpenGL does not answer for both at once. Shininess
	// is a single number and fills only x.
	Vec4 material_colour(GLenum face, GLenum name)
	{
		Vec4 value;
		glGetMaterialfv(face, name, value.data());
		return value;
	}

	/// What the fixed-function pipeline holds for one texture unit.
	struct UnitState
	{
		bool enabled;
		GLint binding;
		GLint env_mode;
	};

	// Enable flag, binding and environment belong to the active unit, so the unit is selected for
	// the queries and the former one restored. Tests can therefore still check which unit a
	// material left active.
	UnitState unit_state(GLenum unit)
	{
		const GLint active = integer(GL_ACTIVE_TEXTURE);
		gl::glActiveTexture(unit);
		UnitState state{glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, integer(GL_TEXTURE_BINDING_2D), 0};
		glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &state.env_mode);
		gl::glActiveTexture(static_cast<GLenum>(active));
		return state;
	}

	GLint env(GLenum unit, GLenum name)
	{
		const GLint active = integer(GL_ACTIVE_TEXTURE);
		gl::glActiveTexture(unit);
		GLint value = 0;
		glGetTexEnviv(GL_TEXTURE_ENV, name, &value);
		gl::glActiveTexture(static_cast<GLenum>(active));
		return value;
	}

	class MaterialGlTest : public test::GlTest
	{
	protected:
		void SetUp() override
		{
			GlTest::SetUp();
			glMatrixMode(GL_MODELVIEW);
			glLoadIdentity();
			// An alpha of 200 differs from cyan's 255, so the blend test can tell whose alpha
			// reaches the frame.
			resources.add_texture(L"red", 255, 0, 0, 200);
			resources.add_texture(L"cyan", 0, 255, 255, 255);
			surface.set_emission({0.1f, 0, 0, 1});
			surface.set_ambient({0, 0.2f, 0, 1});
			surface.set_diffuse({0, 0, 0.3f, 1});
			surface.set_specular({0.4f, 0.4f, 0.4f, 1});
			surface.set_shininess(32);
		}

		// Registers the material under a fixed name, so a test that wants a second one clears the
		// manager first.
		std::shared_ptr<SimpleMaterial> simple(bool transparent)
		{
			auto material =
				resources.context.get_material_manager()->create_simple_material(L"simple");
			material->set_texture_name(L"red");
			material->set_transparent(transparent);
			material->set_surface(surface);
			return material;
		}

		std::shared_ptr<ComplexMaterial> complex()
		{
			auto material =
				resources.context.get_material_manager()->create_complex_material(L"complex");
			material->set_first_texture_name(L"red");
			material->set_second_texture_name(L"cyan");
			return material;
		}

		GLint texture_object(const wchar_t *name) const
		{
			return static_cast<GLint>(resources.context.get_texture_manager()
										  ->get_texture(name)
										  ->get_texture_object());
		}

		test::ShaderResources resources;
		MaterialSurface surface;
	};
}

TEST_F(MaterialGlTest, SimpleMaterialLitPassAndUnuse)
{
	const auto material = simple(true);
	// Switched on beforehand so that the check after unuse proves it was switched off.
	glEnable(GL_LIGHTING);
	DefaultMaterial::push_transform(moved);
	material->use_pass(P::no_shadow_reciever);

	// The pushed transform lies on top of the identity; unuse must take it off, or the stack would
	// grow with each draw.
	EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), 2);
	std::array<float, 16> modelview{};
	glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
	// OpenGL hands the matrix out by columns, while the transform is stored by rows without its
	// constant last one.
	EXPECT_EQ(Mat4::from_column_major(modelview.data()), Mat4::from_rows3x4(moved.data()));
	for (const GLenum face : {GL_FRONT, GL_BACK})
	{
		EXPECT_EQ(material_colour(face, GL_EMISSION), surface.get_emission());
		EXPECT_EQ(material_colour(face, GL_AMBIENT), surface.get_ambient());
		EXPECT_EQ(material_colour(face, GL_DIFFUSE), surface.get_diffuse());
		EXPECT_EQ(material_colour(face, GL_SPECULAR), surface.get_specular());
		EXPECT_EQ(material_colour(face, GL_SHININESS).x, 32.0f);
	}
	EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
	EXPECT_EQ(integer(GL_ALPHA_TEST_FUNC), GL_GREATER);
	float reference = 0;
	glGetFloatv(GL_ALPHA_TEST_REF, &reference);
	// Fragments with an alpha of 0.06 or less are dropped; the red texture's 200 / 255, about
	// 0.78, passes.
	EXPECT_NEAR(reference, 0.06f, 1e-6f);
	EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
	const auto unit0 = unit_state(GL_TEXTURE0);
	EXPECT_TRUE(unit0.enabled);
	EXPECT_EQ(unit0.binding, texture_object(L"red"));
	EXPECT_EQ(unit0.env_mode, GL_MODULATE);

	material->unuse();
	EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), 1);
	EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
	EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
	EXPECT_FALSE(unit_state(GL_TEXTURE0).enabled);
}

TEST_F(MaterialGlTest, SimpleMaterialPassesWithoutSurface)
{
	struct Case
	{
		const char *name;
		bool transparent;
		P pass;
		bool textured;
	};
	// Among these cases only transparent selection binds the texture and tests alpha; both shadow
	// passes go without, even for a transparent material.
	const Case cases[] = {
		{"opaque selection", false, P::selection, false},
		{"transparent selection", true, P::selection, true},
		{"transparent shadow caster", true, P::shadow_caster, false},
		{"transparent shadow receiver", true, P::shadow_reciever, false},
	};
	const Vec4 marker{0.7f, 0.6f, 0.5f, 1};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		// A diffuse colour the material does not have: if it survives use_pass, the pass sent no
		// surface.
		glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, marker.data());
		resources.context.get_material_manager()->clear();
		const auto material = simple(c.transparent);
		DefaultMaterial::push_transform(moved);
		material->use_pass(c.pass);
		EXPECT_TRUE(material->is_loaded());
		const auto unit0 = unit_state(GL_TEXTURE0);
		EXPECT_EQ(unit0.enabled, c.textured);
		EXPECT_EQ(unit0.binding, c.textured ? texture_object(L"red") : 0);
		EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST) == GL_TRUE, c.textured);
		EXPECT_EQ(material_colour(GL_FRONT, GL_DIFFUSE), marker);
		material->unuse();
		// The next case may expect no texture on the unit, so red must not stay bound.
		glBindTexture(GL_TEXTURE_2D, 0);
		EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), 1);
	}
}

TEST_F(MaterialGlTest, ComplexMaterialBlendsTwoUnitsByVertexAlpha)
{
	const auto material = complex();
	DefaultMaterial::push_transform(std::array<float, 12>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
	material->use_pass(P::no_shadow_reciever);
	EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
	const auto unit0 = unit_state(GL_TEXTURE0);
	const auto unit1 = unit_state(GL_TEXTURE1);
	EXPECT_TRUE(unit0.enabled);
	EXPECT_TRUE(unit1.enabled);
	EXPECT_EQ(unit0.binding, texture_object(L"red"));
	EXPECT_EQ(unit1.binding, texture_object(L"cyan"));
	EXPECT_EQ(unit0.env_mode, GL_COMBINE);
	EXPECT_EQ(unit1.env_mode, GL_COMBINE);

	struct Case
	{
		GLenum unit;
		GLenum name;
		GLint value;
	};
	// Interpolation gives source 0 × source 2 + source 1 × (1 − source 2), and source 2 is 1 −
	// vertex alpha. Unit 0 reads the texture of unit 1 directly, which needs the crossbar
	// extension; unit 1 then multiplies by the vertex colour and passes alpha through.
	const Case cases[] = {
		{GL_TEXTURE0, GL_COMBINE_RGB, GL_INTERPOLATE},
		{GL_TEXTURE0, GL_SOURCE0_RGB, GL_TEXTURE0},
		{GL_TEXTURE0, GL_OPERAND0_RGB, GL_SRC_COLOR},
		{GL_TEXTURE0, GL_SOURCE1_RGB, GL_TEXTURE1},
		{GL_TEXTURE0, GL_OPERAND1_RGB, GL_SRC_COLOR},
		{GL_TEXTURE0, GL_SOURCE2_RGB, GL_PRIMARY_COLOR},
		{GL_TEXTURE0, GL_OPERAND2_RGB, GL_ONE_MINUS_SRC_ALPHA},
		{GL_TEXTURE0, GL_COMBINE_ALPHA, GL_REPLACE},
		{GL_TEXTURE0, GL_SOURCE0_ALPHA, GL_TEXTURE0},
		{GL_TEXTURE0, GL_OPERAND0_ALPHA, GL_SRC_ALPHA},
		{GL_TEXTURE0, GL_RGB_SCALE, 1},
		{GL_TEXTURE0, GL_ALPHA_SCALE, 1},
		{GL_TEXTURE1, GL_COMBINE_RGB, GL_MODULATE},
		{GL_TEXTURE1, GL_SOURCE0_RGB, GL_PREVIOUS},
		{GL_TEXTURE1, GL_OPERAND0_RGB, GL_SRC_COLOR},
		{GL_TEXTURE1, GL_SOURCE1_RGB, GL_PRIMARY_COLOR},
		{GL_TEXTURE1, GL_OPERAND1_RGB, GL_SRC_COLOR},
		{GL_TEXTURE1, GL_COMBINE_ALPHA, GL_REPLACE},
		{GL_TEXTURE1, GL_SOURCE0_ALPHA, GL_PREVIOUS},
		{GL_TEXTURE1, GL_OPERAND0_ALPHA, GL_SRC_ALPHA},
		{GL_TEXTURE1, GL_RGB_SCALE, 1},
		{GL_TEXTURE1, GL_ALPHA_SCALE, 1},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(env(c.unit, c.name), c.value) << c.unit << " " << c.name;
	}

	// Weight 1 − alpha on red, alpha on cyan, modulated by the vertex colour; red's alpha stays.
	glColor4f(1, 0.5f, 1, 0.25f);
	test::draw_full_quad();
	const auto pixels = test::GlContext::get().read_pixels();
	// With an alpha of 0.25, red is 0.75 × 255 = 191, green 0.25 × 255 × 0.5 = 32 and blue 0.25 ×
	// 255 = 64. The tolerance of 2 allows for rounding.
	EXPECT_NEAR(pixels[0], 191, 2);
	EXPECT_NEAR(pixels[1], 32, 2);
	EXPECT_NEAR(pixels[2], 64, 2);
	EXPECT_NEAR(pixels[3], 200, 2);

	material->unuse();
	EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
	EXPECT_FALSE(unit_state(GL_TEXTURE0).enabled);
	EXPECT_FALSE(unit_state(GL_TEXTURE1).enabled);
	EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), 1);
	glColor4f(1, 1, 1, 1);
}

TEST_F(MaterialGlTest, ComplexMaterialNeedsTwoUnitsAndTheCrossbar)
{
	{
		// The fake driver lasts for its block. This one has the crossbar but a single unit, the
		// next has four units but no crossbar, so each failure comes from one missing requirement.
		const test::FakeDriver driver("1.3", "GL_ARB_texture_env_crossbar", 1);
		const auto material = complex();
		const auto e = thrown_by([&] { material->use_pass(P::no_shadow_reciever); });
		EXPECT_EQ(e.get_type_name(), L"internal_error");
		EXPECT_EQ(e.get_description(),
			L"Can`t use complex material, because only '1' texturing units are supported.");
		EXPECT_FALSE(material->is_loaded());
	}
	{
		const test::FakeDriver driver("1.3", "GL_ARB_texture_env_combine", 4);
		resources.context.get_material_manager()->clear();
		const auto material = complex();
		const auto e = thrown_by([&] { material->use_pass(P::no_shadow_reciever); });
		EXPECT_EQ(e.get_type_name(), L"internal_error");
		EXPECT_EQ(e.get_description(), L"Can`t use complex material, because "
									   L"'GL_ARB_texture_env_crossbar' extension is missing.");
		EXPECT_FALSE(unit_state(GL_TEXTURE0).enabled);
		material->unload();
	}
}

TEST_F(MaterialGlTest, UnknownPassFailsBeforeLoading)
{
	const auto material = simple(false);
	// The enum has no value 4, and the check comes before loading, so a bad pass leaves the
	// material unloaded.
	const auto e = thrown_by([&] { material->use_pass(static_cast<P>(4)); });
	EXPECT_EQ(e.get_type_name(), L"internal_error");
	EXPECT_EQ(e.get_description(), L"Can`t find value 4 in enum RenderPassType.");
	EXPECT_FALSE(material->is_loaded());
}

namespace
{
	// A constant, a texture and an automatic value each get a uniform. All three feed the output,
	// since a linker may drop unused uniforms and leave nothing to read back.
	const char *const lit_fragment =
		"uniform vec4 tint;\nuniform sampler2D base;\nuniform float time;\n"
		"void main() { gl_FragColor = tint + texture2D(base, vec2(0.0)) * time; }\n";

	// The pass names cyan for the sampler, so it can be told from a red texture set by the shader
	// itself.
	std::string pass_xml(const char *pass, const std::string &shader, const char *tint)
	{
		return std::string("<") + pass + "><shader>" + shader + "</shader><parameters>" +
			"<constant_parameter><name>tint</name><type>vec4</type><values>" + tint +
			"</values></constant_parameter>" +
			"<auto_parameter><name>base</name><auto_type>texture_2d</auto_type>"
			"<texture>cyan</texture></auto_parameter>" +
			"<auto_parameter><name>time</name><auto_type>time</auto_type></auto_parameter>" +
			"</parameters></" + pass + ">";
	}

	// The tints differ from pass to pass, which shows whose constants were sent. Only the
	// selection's shader can be chosen, so a test can break one pass and leave the others good.
	std::shared_ptr<ShaderMaterial> read_shader_material(test::ShaderResources &resources,
		const std::string &selection_shader)
	{
		auto reader = test::reader_of("<shader-material>" +
			pass_xml("selection", selection_shader, "1 0 0 1") +
			pass_xml("shadow_caster", "lit", "0 1 0 1") +
			pass_xml("shadow_reciever", "lit", "0 0 1 1") +
			pass_xml("no_shadow_reciever", "lit", "0.5 0.5 0.5 1") + "</shader-material>");
		auto material = resources.context.get_material_manager()->create_shader_material(L"m");
		material->load_xml(reader);
		return material;
	}
}

TEST_F(MaterialGlTest, ShaderMaterialPassesSendTheirConstantsAndTextures)
{
	const auto shader = test::add_shader(resources,
		test::shader_xml(resources, "lit", "", lit_fragment,
			"<auto_parameter><name>base</name><auto_type>texture_2d</auto_type>"
			"<texture>red</texture></auto_parameter>"));
	const auto material = read_shader_material(resources, "lit");
	material->load();
	EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);

	struct Case
	{
		P pass;
		std::array<float, 4> tint;
	};
	const Case cases[] = {{P::shadow_reciever, {0, 0, 1, 1}}, {P::selection, {1, 0, 0, 1}},
		{P::no_shadow_reciever, {0.5f, 0.5f, 0.5f, 1}}};
	const GLuint unit = shader->get_uniform(L"base").texture_unit;
	for (const auto &c : cases)
	{
		material->use_pass(c.pass);
		EXPECT_EQ(static_cast<GLuint>(integer(GL_CURRENT_PROGRAM)), shader->get_program());
		std::array<float, 4> tint{};
		gl::glGetUniformfv(shader->get_program(), shader->get_uniform(L"tint").location,
			tint.data());
		EXPECT_EQ(tint, c.tint);
		// The pass's texture replaces the shader's own on the sampler's unit.
		EXPECT_EQ(unit_state(GL_TEXTURE0 + unit).binding, texture_object(L"cyan"));
		const auto &pass = material->get_pass(c.pass);
		// The texture goes to texture_datas, so only time remains in auto_datas.
		ASSERT_EQ(pass.auto_datas.size(), 1u);
		EXPECT_EQ(pass.auto_datas[0].auto_type, AutoParameterType::time);
		EXPECT_EQ(pass.texture_datas.size(), 1u);
		material->unuse();
		EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
	}

	// Reloading builds each pass's data once, not twice.
	material->unload();
	EXPECT_FALSE(material->get_pass(P::selection).shader);
	material->use_pass(P::selection);
	EXPECT_EQ(material->get_pass(P::selection).texture_datas.size(), 1u);
	material->unuse();
	gl::glActiveTexture(GL_TEXTURE0);
}

TEST_F(MaterialGlTest, ShaderMaterialWithAMissingShaderStaysUnloaded)
{
	test::add_shader(resources, test::shader_xml(resources, "lit", "", lit_fragment));
	const auto material = read_shader_material(resources, "nope");
	// The pass asked for has a good shader, but loading also resolves the selection's, and that
	// missing shader fails the whole material.
	const auto e = thrown_by([&] { material->use_pass(P::shadow_caster); });
	EXPECT_EQ(e.get_type_name(), L"item_not_found");
	EXPECT_EQ(e.get_description(), L"Can`t find resource 'nope' in 'shaders'.");
	EXPECT_FALSE(material->is_loaded());
	for (const auto &row : RenderPassTypeUtil::rows())
	{
		// Passes whose shader was found must not keep it either.
		EXPECT_FALSE(material->get_pass(row.value).shader);
	}
	EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
}
