/*
 * Checks on a live GL context how the lights chosen for an object become rendering state. The
 * fixture builds a resource context with materials, shaders and a small texture, and puts the
 * lighting state to a known start. A buffer takes its lights from set_lights, or from
 * update_lights, which selects them through a light manager; use then applies them for one pass
 * and unuse takes the state back. The default buffer writes the fixed-function lights and pushes
 * the object's transform. The shader buffer packs the lights into arrays, which the material's
 * automatic parameters send to the uniforms of the pass shader.
 */
#include "formats/dds_writer.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/dir_archive.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/file_texture.hpp"
#include "loamwick/image/material_surface.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/scene/default_light_buffer.hpp"
#include "loamwick/scene/library.hpp"
#include "loamwick/scene/shader_light_buffer.hpp"
#include "loamwick/shader/compound_material.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/scene_shader_data.hpp"
#include "loamwick/shader/shader.hpp"
#include "loamwick/shader/shader_manager.hpp"
#include "loamwick/shader/shader_material.hpp"
#include "loamwick/shader/simple_material.hpp"
#include "support/gl_context.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

using namespace loamwick;

namespace
{
	// Three rows of four floats, with the translation as the last float of each row.
	constexpr std::array<float, 12> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
	constexpr std::array<float, 12> moved_by_100{1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0};

	// Attenuation queries return a single float, which lands in x; colours and positions fill all
	// four components.
	Vec4 light_value(GLenum light, GLenum name)
	{
		Vec4 value;
		glGetLightfv(light, name, value.data());
		return value;
	}

	Vec4 float4(GLenum name)
	{
		Vec4 value;
		glGetFloatv(name, value.data());
		return value;
	}

	GLint integer(GLenum name)
	{
		GLint value = 0;
		glGetIntegerv(name, &value);
		return value;
	}

	MaterialSurface surface(const Vec4 &ambient, const Vec4 &diffuse, const Vec4 &specular)
	{
		MaterialSurface result;
		result.set_ambient(ambient);
		result.set_diffuse(diffuse);
		result.set_specular(specular);
		return result;
	}

	// Each colour uses its own channel and scales with strength, so swapped colours or mixed-up
	// lights would show. A strength of 4 gives red 0.4, green 2, blue 4 and a linear attenuation
	// of 1.
	LightManager::LightPtr make_light(std::uint32_t id, const Vec4 &position, float strength)
	{
		auto light = std::make_shared<Light>(id);
		light->set_position(position);
		light->set_ambient(Vec4(0.1f * strength, 0, 0, 1));
		light->set_diffuse(Vec4(0, 0.5f * strength, 0, 1));
		light->set_specular(Vec4(0, 0, strength, 1));
		light->set_attenuation(Vec4(0.5f, 0.25f * strength, 0.125f, 9));
		return light;
	}

	/// Materials, shaders and textures over a directory archive, with the engine's codecs and
	/// light buffers in place and the extension state of the real driver.
	class LightBufferTest : public test::GlTest
	{
	protected:
		void SetUp() override
		{
			GlTest::SetUp();
			initialize_library();
			install_light_buffer_factory();
			// Entry points are looked up through the test's GL context, so this follows the base
			// set-up.
			init_opengl_extensions(test::GlContext::get_proc_address);
			context.set_material_manager(materials);
			context.set_shader_manager(std::make_shared<ShaderManager>(context));
			context.set_texture_manager(textures);
			context.get_file_system().add_archive(
				std::make_shared<DirArchive>(dir.path().wstring()));

			// One white pixel is enough for a texture that loads from a real file. It has a single
			// level, hence no mipmap filter below.
			formats::RgbaImage white(1, 1);
			white.pixels = {255, 255, 255, 255};
			dir.write("white.dds",
				formats::make_dds(formats::DdsPixelFormat::a8r8g8b8(), {white}).bytes());
			const auto texture = textures->create_file_texture(L"white");
			texture->set_file_name(L"white.dds");
			texture->set_formats({TextureFormatType::rgba8});
			texture->set_mipmap_filter(TextureMipmapType::none);

			// The tests compare the matrix stack and the light switches with absolute values, so
			// both start from a known state. GL guarantees at least eight lights, and their
			// constants are consecutive.
			glMatrixMode(GL_MODELVIEW);
			glLoadIdentity();
			glDisable(GL_LIGHTING);
			for (GLenum i = 0; i < 8; ++i)
			{
				glDisable(GL_LIGHT0 + i);
			}
		}

		std::shared_ptr<SimpleMaterial> simple_material(const std::wstring &name, bool lightning)
		{
			auto material = materials->create_simple_material(name);
			material->set_texture_name(L"white");
			material->set_lightning(lightning);
			material->set_surface(surface(Vec4(1, 1, 1, 1), Vec4(1, 1, 1, 1), Vec4(1, 1, 1, 1)));
			return material;
		}

		// Writes a small shader pair to the archive directory and uses it for all four passes. The
		// fragment shader reads every uniform it declares, because a linker may drop unused ones
		// and their values could then not be read back; using attenuations[7] keeps the array at
		// its full length.
		std::shared_ptr<ShaderMaterial> shader_material(const std::wstring &name,
			const Parameters &parameters)
		{
			dir.write("light.vert", "void main() { gl_Position = ftransform(); }\n");
			dir.write("light.frag",
				"uniform vec4 object_position;\n"
				"uniform vec4 derived_diffuse;\n"
				"uniform vec4 attenuations[8];\n"
				"void main() { gl_FragColor = object_position + derived_diffuse + attenuations[0]"
				" + attenuations[7]; }\n");
			const auto shader = context.get_shader_manager()->create_shader(L"light");
			shader->set_vertex_shaders({L"light.vert"});
			shader->set_fragment_shaders({L"light.frag"});
			auto material = materials->create_shader_material(name);
			for (const auto pass : {RenderPassType::selection, RenderPassType::shadow_caster,
					 RenderPassType::shadow_reciever, RenderPassType::no_shadow_reciever})
			{
				material->set_pass(pass, L"light", parameters);
			}
			// The factors differ from one and, for the diffuse colour, between channels, so a
			// derived colour cannot be mistaken for the plain light colour.
			material->set_surface(
				surface(Vec4(0.5f, 0.5f, 0.5f, 1), Vec4(1, 0.5f, 0.25f, 1), Vec4(2, 2, 2, 2)));
			return material;
		}

		// Members are constructed in this order: the managers take the context in their
		// initialisers, so it has to come before them.
		test::ScopedDir dir{"light-buffers-"};
		ResourceContext context;
		std::shared_ptr<MaterialManager> materials = std::make_shared<MaterialManager>(context);
		std::shared_ptr<TextureManager> textures = std::make_shared<TextureManager>(context);
		SceneShaderData scene_data;
	};
}

TEST_F(LightBufferTest, MaterialsCreateTheirKindOfLightBuffer)
{
	const auto simple = simple_material(L"stone", true);
	const auto shader = shader_material(L"water", Parameters());
	// The material is passed its own shared pointer, and that pointer is what the buffer later
	// reports as its material.
	const auto fixed = simple->create_light_buffer(simple);
	const auto shaded = shader->create_light_buffer(shader);
	EXPECT_NE(std::dynamic_pointer_cast<DefaultLightBuffer>(fixed), nullptr);
	EXPECT_EQ(fixed->get_type_name(), L"default light buffer");
	EXPECT_EQ(fixed->get_material(), simple);
	EXPECT_NE(std::dynamic_pointer_cast<ShaderLightBuffer>(shaded), nullptr);
	EXPECT_EQ(shaded->get_type_name(), L"shader light buffer");

	// A compound kept by its holder drives the member it selects.
	const auto compound = materials->create_compound_material(L"kept");
	// Only the low quality has a member, so the compound has nothing else to select. The buffer
	// reports the compound as its material but works with the simple one.
	compound->set_sub_material(MaterialQualityType::low, simple);
	const auto through_compound = compound->create_light_buffer(compound);
	ASSERT_NE(std::dynamic_pointer_cast<DefaultLightBuffer>(through_compound), nullptr);
	EXPECT_EQ(through_compound->get_material(), compound);
	EXPECT_EQ(&std::static_pointer_cast<DefaultLightBuffer>(through_compound)->get_default_material(),
		simple.get());

	try
	{
		// The constructor checks the kind of material, so the mismatch shows here and not at the
		// first use.
		DefaultLightBuffer wrong(shader);
		ADD_FAILURE() << "a shader material has no fixed-function set-up";
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::internal_error));
	}
}

// Three lights in slots 0 to 2 become GL_LIGHT0 to 2 with their values, set while the model-view
// matrix holds the camera view (so before the object's transform), and the rest are switched off.
TEST_F(LightBufferTest, DefaultBufferFeedsTheFixedFunctionLights)
{
	const auto material = simple_material(L"stone", true);
	DefaultLightBuffer buffer(material);
	LightManager::LightSlots slots;
	for (std::uint32_t i = 0; i < 3; ++i)
	{
		slots[i] = make_light(i, Vec4(1.0f + i, 2, 3, 1), 1.0f + i);
	}
	buffer.set_lights(slots, moved_by_100);
	// The unused lights are switched on beforehand; otherwise finding them off after use would
	// prove nothing.
	for (GLenum i = 3; i < 8; ++i)
	{
		glEnable(GL_LIGHT0 + i);
	}

	glTranslatef(0, 0, -10); // the camera
	scene_data.ambient_color = Vec4(0.25f, 0.5f, 0.75f, 1);
	buffer.use(scene_data, RenderPassType::no_shadow_reciever, moved_by_100);

	EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
	for (GLenum i = 0; i < 3; ++i)
	{
		const GLenum id = GL_LIGHT0 + i;
		const auto &light = *slots[i];
		EXPECT_TRUE(glIsEnabled(id)) << i;
		// GL transforms a light position by the model-view matrix current when it is set. With
		// only the camera applied, z becomes 3 - 10 = -7 and x stays 1 + i; had the object's
		// transform come first, x would be 101 + i.
		EXPECT_EQ(light_value(id, GL_POSITION), Vec4(1.0f + i, 2, -7, 1)) << "eye space, " << i;
		EXPECT_EQ(light_value(id, GL_AMBIENT), light.get_ambient()) << i;
		EXPECT_EQ(light_value(id, GL_DIFFUSE), light.get_diffuse()) << i;
		EXPECT_EQ(light_value(id, GL_SPECULAR), light.get_specular()) << i;
		EXPECT_EQ(light_value(id, GL_CONSTANT_ATTENUATION).x, 0.5f) << i;
		EXPECT_EQ(light_value(id, GL_LINEAR_ATTENUATION).x, 0.25f * (1.0f + i)) << i;
		EXPECT_EQ(light_value(id, GL_QUADRATIC_ATTENUATION).x, 0.125f) << i;
	}
	for (GLenum i = 3; i < 8; ++i)
	{
		EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + i)) << i;
	}
	EXPECT_EQ(float4(GL_LIGHT_MODEL_AMBIENT), scene_data.ambient_color);
	EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), 2) << "the object's transform is pushed";
	std::array<float, 16> model_view{};
	// The transposed query returns the matrix row by row, so the translation sits at indexes 3, 7
	// and 11. The object gives x = 100 and the camera z = -10, so both are in effect for drawing.
	glGetFloatv(GL_TRANSPOSE_MODELVIEW_MATRIX, model_view.data());
	EXPECT_EQ(model_view[3], 100.0f);
	EXPECT_EQ(model_view[11], -10.0f);

	// Each use must be paired with unuse, which switches lighting off and pops the object's
	// matrix, bringing the stack back to depth 1.
	buffer.unuse();
	EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
	EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), 1);
}

TEST_F(LightBufferTest, DefaultBufferKeepsSlotNumbersAndHonoursTheLightningFlag)
{
	LightManager::LightSlots slots;
	// Slot 0 stays empty, so the light must appear as GL_LIGHT1 and not move down. Its w of 0
	// makes it directional.
	slots[1] = make_light(0, Vec4(0, 0, 1, 0), 1);
	{
		DefaultLightBuffer buffer(simple_material(L"lit", true));
		buffer.set_lights(slots, identity);
		// Switched on by hand to show that an empty slot turns its GL light off.
		glEnable(GL_LIGHT0);
		buffer.use(scene_data, RenderPassType::shadow_reciever, identity);
		EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
		EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
		EXPECT_EQ(light_value(GL_LIGHT1, GL_POSITION), Vec4(0, 0, 1, 0));
		buffer.unuse();
		// Switched off here so that the checks of GL_LIGHT1 below do not depend on what unuse
		// leaves enabled.
		glDisable(GL_LIGHT1);
	}

	struct Case
	{
		RenderPassType pass;
		bool sets_ambient;
	};
	// The ambient colour depends on the pass alone: the two receiver passes set it even with the
	// lightning flag off, while selection and shadow caster leave it alone.
	const Case cases[] = {
		{RenderPassType::selection, false},
		{RenderPassType::shadow_caster, false},
		{RenderPassType::shadow_reciever, true},
		{RenderPassType::no_shadow_reciever, true},
	};
	// This buffer holds the same light in slot 1, so GL_LIGHT1 staying off is due to the flag and
	// not to a lack of lights.
	DefaultLightBuffer unlit(simple_material(L"unlit", false));
	unlit.set_lights(slots, identity);
	for (const auto &c : cases)
	{
		// A value unlike the scene's ambient colour, so an untouched setting can be told from a
		// written one.
		const Vec4 before(0.1f, 0.1f, 0.1f, 1);
		glLightModelfv(GL_LIGHT_MODEL_AMBIENT, before.data());
		scene_data.ambient_color = Vec4(0.3f, 0.6f, 0.9f, 1);
		unlit.use(scene_data, c.pass, identity);
		EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << static_cast<int>(c.pass);
		EXPECT_FALSE(glIsEnabled(GL_LIGHT1)) << static_cast<int>(c.pass);
		EXPECT_EQ(float4(GL_LIGHT_MODEL_AMBIENT), c.sets_ambient ? scene_data.ambient_color : before)
			<< static_cast<int>(c.pass);
		unlit.unuse();
	}

	try
	{
		// Value 7 is none of the four passes. It must throw before the matrix is pushed, since no
		// unuse follows a failed use.
		unlit.use(scene_data, static_cast<RenderPassType>(7), identity);
		ADD_FAILURE() << "no pass 7";
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::internal_error));
		EXPECT_EQ(e.get_description(), L"Can`t find value 7 in the switch");
	}
	EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), 1) << "nothing pushed for a bad pass";
}

TEST_F(LightBufferTest, ShaderBufferPacksTheLightsToTheFront)
{
	const auto material = shader_material(L"water", Parameters());
	ShaderLightBuffer buffer(material);
	// The light arrays do not exist until the first set_lights, so callers must expect null here.
	EXPECT_EQ(buffer.get_light_data(), nullptr);
	EXPECT_EQ(buffer.get_memory_size(), 0u);

	// Object moved by (10, 0, 0); slot 0 empty, lights in slots 1, 2 and 4.
	const std::array<float, 12> moved{1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0};
	LightManager::LightSlots slots;
	slots[1] = make_light(1, Vec4(12, 0, 0, 1), 1);
	slots[2] = make_light(2, Vec4(0, 0, 1, 0), 2);
	slots[4] = make_light(4, Vec4(10, 5, -1, 1), 4);
	buffer.set_lights(slots, moved);

	ASSERT_NE(buffer.get_light_data(), nullptr);
	EXPECT_EQ(buffer.get_memory_size(), 288u);
	EXPECT_EQ(buffer.get_light_count(), 3u);
	// Setting the lights also leaves the material loaded, with no separate call.
	EXPECT_TRUE(material->is_loaded());
	// This reference is read again after the second set_lights, so the buffer has to refill the
	// same block and not allocate another.
	const ShaderLightData &data = *buffer.get_light_data();
	// Object positions have the object's translation taken off: the light at x = 12 ends up at 12
	// - 10 = 2, and the one at x = 10 at 0.
	const std::array<Vec4, 3> object_positions{
		Vec4(2, 0, 0, 1), Vec4(-10, 0, 1, 0), Vec4(0, 5, -1, 1)};
	for (std::size_t i = 0; i < 3; ++i)
	{
		// Maps the packed index back to the slot it came from: 0, 1 and 2 stand for slots 1, 2 and
		// 4.
		const Light &light = *slots[i == 0 ? 1 : (i == 1 ? 2 : 4)];
		EXPECT_EQ(data.position[i], light.get_position()) << i;
		EXPECT_EQ(data.object_position[i], object_positions[i]) << i;
		EXPECT_EQ(data.attenuation[i], light.get_attenuation()) << i;
		EXPECT_EQ(data.ambient[i], light.get_ambient()) << i;
		EXPECT_EQ(data.diffuse[i], light.get_diffuse()) << i;
		EXPECT_EQ(data.specular[i], light.get_specular()) << i;
		// Derived colours are the light's colour times the surface's, component by component. For
		// the light of strength 4 the diffuse green is 2 * 0.5 = 1.
		EXPECT_EQ(data.derived_ambient[i], light.get_ambient() * Vec4(0.5f, 0.5f, 0.5f, 1)) << i;
		EXPECT_EQ(data.derived_diffuse[i], light.get_diffuse() * Vec4(1, 0.5f, 0.25f, 1)) << i;
		EXPECT_EQ(data.derived_specular[i], light.get_specular() * Vec4(2, 2, 2, 2)) << i;
	}
	for (std::size_t i = 3; i < 8; ++i)
	{
		EXPECT_EQ(data.position[i], Vec4()) << i;
		EXPECT_EQ(data.diffuse[i], Vec4()) << i;
		EXPECT_EQ(data.derived_specular[i], Vec4()) << i;
		// An unused entry has black colours but a constant attenuation of 1, so a shader that
		// loops over all eight and divides by the attenuation does not divide by zero.
		EXPECT_EQ(data.attenuation[i], Vec4(1, 0, 0, 0)) << i;
	}

	// Fewer lights next time: the entries left behind are cleared.
	LightManager::LightSlots one;
	one[0] = slots[4];
	buffer.set_lights(one, identity);
	EXPECT_EQ(buffer.get_light_count(), 1u);
	// With the identity transform, the object position equals the light's own position.
	EXPECT_EQ(data.object_position[0], Vec4(10, 5, -1, 1));
	EXPECT_EQ(data.position[1], Vec4());
	EXPECT_EQ(data.attenuation[2], Vec4(1, 0, 0, 0));
}

TEST_F(LightBufferTest, ShaderBufferSendsTheLightDataToThePassShader)
{
	Parameters parameters;
	parameters.add_auto_parameter(L"object_position", AutoParameterType::light_object_position, 0);
	parameters.add_auto_parameter(L"derived_diffuse", AutoParameterType::derived_light_diffuse_color,
		0);
	// The count matches the length of the array declared in the shader, so the last element is
	// written too.
	parameters.add_auto_parameter(L"attenuations", AutoParameterType::light_attenuation_array, 8);
	const auto material = shader_material(L"water", parameters);
	ShaderLightBuffer buffer(material);

	LightManager manager;
	const auto light = manager.add_light();
	light->set_enabled(true);
	light->set_position(Vec4(12, 1, 0, 1));
	light->set_diffuse(Vec4(1, 1, 1, 1));
	// The index still holds the light with its default values, so it has to be updated before
	// lights are selected.
	manager.update();
	const std::array<float, 12> moved{1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0};
	// The box is given in the object's own space. Moved by 10 it covers x from 10 to 14, and the
	// light at (12, 1, 0) touches its z = 0 face, well within reach.
	const AxisAlignedBox box(Vec3(0, 0, 0), Vec3(4, 4, 4));
	buffer.update_lights(box, moved, manager, 5);
	EXPECT_EQ(buffer.get_lights()[0], light);
	EXPECT_EQ(buffer.get_light_count(), 1u);

	buffer.use(scene_data, RenderPassType::no_shadow_reciever, moved);
	const auto &shader = *material->get_pass(RenderPassType::no_shadow_reciever).shader;
	const GLuint program = shader.get_program();
	EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(program));
	const auto uniform = [&](const wchar_t *name) {
		Vec4 value;
		gl::glGetUniformfv(program, shader.get_uniform(name).location, value.data());
		return value;
	};
	// Values are read back from the program itself: x is 12 - 10 = 2, and the white light takes on
	// the surface's diffuse colour.
	EXPECT_EQ(uniform(L"object_position"), Vec4(2, 1, 0, 1));
	EXPECT_EQ(uniform(L"derived_diffuse"), Vec4(1, 0.5f, 0.25f, 1));
	Vec4 last;
	// Array elements have their own locations, so the last one is looked up by its indexed name.
	gl::glGetUniformfv(program, gl::glGetUniformLocation(program, "attenuations[7]"), last.data());
	EXPECT_EQ(last, Vec4(1, 0, 0, 0)) << "an unused entry is cleared";
	buffer.unuse();
	EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
}
