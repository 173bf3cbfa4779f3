#include "loamwick/core/opengl.hpp"
#include "loamwick/scene/light.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/object_renderer.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/scene/sky_box.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace loamwick;
using test::translation;

namespace
{
	/// The scene's renderer sets a shared fixed-function material up once for a run of
	/// sub-meshes; these cases hold it to drawing exactly what one set-up per draw call draws.
	class ObjectRunsTest : public test::SceneGlTest
	{
	protected:
		ObjectSharedPtr add_visible(const std::wstring &mesh, const Vec3 &at)
		{
			auto object = scene->add_object(mesh, translation(at));
			object->set_visible(true);
			return object;
		}

		const ObjectRenderer::Counters &draw_frame()
		{
			auto &renderer = ObjectRenderer::get();
			renderer.reset_counters();
			scene->draw(true);
			return renderer.get_counters();
		}

		/// The same frame with one set-up per draw call, as `draw_object` makes it.
		std::vector<std::uint8_t> draw_one_by_one()
		{
			auto &renderer = ObjectRenderer::get();
			glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
			glMatrixMode(GL_PROJECTION);
			gl::glLoadTransposeMatrixf(scene->get_projection().data());
			glMatrixMode(GL_MODELVIEW);
			gl::glLoadTransposeMatrixf(scene->get_view().data());
			glDisable(GL_LIGHTING);
			glDisable(GL_CULL_FACE);
			glDepthMask(GL_FALSE);
			renderer.draw_object(*scene->get_sky_box(), scene->get_shader_data(),
				RenderPassType::no_shadow_reciever);
			glDepthMask(GL_TRUE);
			glEnable(GL_CULL_FACE);
			glEnable(GL_LIGHTING);
			for (const auto &object : scene->get_visible_objects())
			{
				renderer.draw_object(*object, scene->get_shader_data(),
					RenderPassType::no_shadow_reciever);
			}
			return frame();
		}

		static std::vector<std::uint8_t> frame()
		{
			std::vector<std::uint8_t> pixels(size * size * 4);
			glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
			return pixels;
		}

		/// What every set-up undoes: no lighting, no texture on unit 0, the camera's matrix.
		static void expect_state_undone()
		{
			EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
			EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
			GLint unit = 0;
			glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
			EXPECT_EQ(unit, GL_TEXTURE0);
			EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
			GLint depth = 0;
			glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
			EXPECT_EQ(depth, 1);
		}
	};

	constexpr int centre = test::SceneGlTest::size / 2;
}

TEST_F(ObjectRunsTest, SharedLitMaterialIsSetUpOncePerRunAndDrawsTheSame)
{
	load();
	add_visible(L"lit quad", Vec3(-3, 0, 0));
	add_visible(L"lit quad", Vec3(3, 0, 0));
	add_visible(L"lit quad", Vec3(0, 3, 0));
	// Unlit: lighting stays as it was before their set-up, so each is set up on its own, also
	// the three sub-meshes of one material.
	add_visible(L"red quad", Vec3(0, -3, 0));
	add_visible(L"three parts", Vec3(-3, -3, 0));
	scene->add_sun();
	scene->set_daylight(true);

	const auto &counters = draw_frame();
	EXPECT_EQ(counters.draw_calls, 8u) << "sky box, red quad, 3 lit quads, 3 parts";
	EXPECT_EQ(counters.material_setups, 6u) << "the lit quads share one";
	EXPECT_EQ(counters.objects, 6u);
	expect_state_undone();
	const auto runs = frame();
	EXPECT_EQ(pixel(centre - 33, centre)[0], 255) << "the sun on a white quad";
	EXPECT_EQ(pixel(centre + 33, centre)[0], 255);
	EXPECT_EQ(pixel(centre, centre + 33)[1], 255);

	EXPECT_EQ(draw_one_by_one(), runs);
	expect_state_undone();
}

TEST_F(ObjectRunsTest, DifferentLightsStartANewRun)
{
	load();
	// From 100 above, the view spans ±57 units; the quads are 10 units wide.
	look_down_from(Vec3(0, 0, 100));
	for (const float x : {-40.0f, 35.0f, 45.0f})
	{
		scene->add_object(L"lit quad", test::scaled(5, Vec3(x, 0, 0)))->set_visible(true);
	}
	const auto lamp = scene->add_light();
	lamp->set_position(Vec4(-40, 0, 2, 1));
	lamp->set_diffuse(Vec4(4, 4, 4, 1));
	lamp->set_ambient(Vec4(0, 0, 0, 0));
	lamp->set_specular(Vec4(0, 0, 0, 0));
	scene->add_sun();
	scene->set_daylight(true);
	EXPECT_EQ(draw_frame().material_setups, 2u) << "the sky box, then the sun for all three";
	const auto day = frame();
	EXPECT_EQ(draw_one_by_one(), day);

	look_down_from(Vec3(0, 0, 100));
	scene->set_daylight(false);
	const auto &night = draw_frame();
	EXPECT_EQ(night.draw_calls, 4u);
	EXPECT_EQ(night.material_setups, 3u) << "the sky box, the lamp's quad, the two far ones";
	const auto lamp_lit = frame();
	const int left = static_cast<int>(centre - 40 * centre / 57.7f);
	const int right = static_cast<int>(centre + 40 * centre / 57.7f);
	EXPECT_GT(pixel(left, centre)[0], pixel(right, centre)[0]);
	EXPECT_EQ(draw_one_by_one(), lamp_lit);
	expect_state_undone();
}
