/*
 * Renders small scenes into a square frame buffer and checks the pixels read back, the renderer's
 * counters and the GL state left behind. The usual order is load(), adding objects, update() on
 * the scene, then draw_frame(), which clears the counters first; pixels come from the last frame
 * drawn. The camera is the GL modelview matrix, so moving it and drawing again shows the same
 * scene from elsewhere. The later tests hide the sky box to follow which mesh stays bound from one
 * frame to the next.
 */
#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/render_texture.hpp"
#include "loamwick/mesh/hardware_mesh.hpp"
#include "loamwick/mesh/mesh.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/scene/frame_buffer.hpp"
#include "loamwick/scene/light.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/object_renderer.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/scene/sky_box.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace loamwick;
using test::scaled;
using test::translation;

namespace
{
	/// A camera 10 above the origin looking down: at z = 0 the 128 pixels span ±5.77 units.
	class RenderTest : public test::SceneGlTest
	{
	protected:
		// add_object() alone leaves an object out of the picture, as the green quad at (3, 3) in
		// the first test shows; set_visible(true) brings it in. Call load() first, since it
		// creates the scene.
		ObjectSharedPtr add_visible(const std::wstring &mesh, const Object::Transform &transform)
		{
			auto object = scene->add_object(mesh, transform);
			object->set_visible(true);
			return object;
		}

		/// Draws a frame from the current camera with fresh counters.
		const ObjectRenderer::Counters &draw_frame(bool camera_changed = true)
		{
			// The result refers to the shared renderer's live counters, not to a copy: check them
			// before the next call resets them.
			auto &renderer = ObjectRenderer::get();
			renderer.reset_counters();
			scene->draw(camera_changed);
			return renderer.get_counters();
		}

		// Keeps the order of the list, so comparing the result checks order as well as membership.
		static std::vector<std::uint32_t> ids(const Scene::ObjectList &list)
		{
			std::vector<std::uint32_t> result;
			for (const auto &object : list)
			{
				result.push_back(object->get_id());
			}
			return result;
		}

		// Reads red alone, which is enough where white light on a white texture makes the channels
		// equal.
		static int brightness(const Pixel &p) { return p[0]; }
	};

	using Ids = std::vector<std::uint32_t>;
	constexpr int centre = test::SceneGlTest::size / 2;
}

TEST_F(RenderTest, ObjectsInViewCoverTheirPixelsAndCulledOnesAreNotDrawn)
{
	load();
	const auto in_view = add_visible(L"red quad", translation(Vec3(0, 0, 0)));
	add_visible(L"green quad", translation(Vec3(0, 0, 20)));  // behind the camera
	add_visible(L"green quad", translation(Vec3(50, 0, 0)));  // beside the view
	scene->add_object(L"green quad", translation(Vec3(3, 3, 0)));  // in view, not shown
	scene->update();

	const auto &counters = draw_frame();
	EXPECT_EQ(ids(scene->get_visible_objects()), Ids{in_view->get_id()});
	EXPECT_EQ(counters.draw_calls, 2u) << "the sky box and the object in view";
	EXPECT_EQ(counters.objects, 2u);

	// Exactly the texture: the unlit object after the sky box is drawn without lighting.
	EXPECT_EQ(pixel(centre, centre), test::red);
	// At z = 0 a unit is 64 / 5.77 ≈ 11 pixels. The quad reaches 1 unit each way, so +8 is on it
	// and +14 is not; the hidden quad's middle, 3 units off, would be at +33.
	EXPECT_EQ(pixel(centre + 8, centre - 8), test::red);
	EXPECT_EQ(pixel(centre + 14, centre), test::sky_blue) << "just beside the quad";
	EXPECT_EQ(pixel(centre + 33, centre + 33), test::sky_blue) << "where the hidden one is";
	EXPECT_EQ(pixel(2, 2), test::sky_blue);
	EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
	EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
	// A depth mask left off would also keep glClear from clearing the depth buffer for the next
	// frame.
	GLboolean depth_writes = GL_FALSE;
	glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
	EXPECT_TRUE(depth_writes);
}

TEST_F(RenderTest, SkyBoxIsBehindEverything)
{
	load();
	// Beyond the sky box's far face (490 below the eye), 100 units wide.
	add_visible(L"green quad", scaled(100, Vec3(0, 0, -700)));
	add_visible(L"red quad", translation(Vec3(-3, 0, 0)));
	scene->update();
	const auto &counters = draw_frame();
	EXPECT_EQ(counters.draw_calls, 3u);
	// The far quad reaches 100 units each way at 710 below the eye: 100 / 710 × 111 ≈ 16 pixels.
	// It covers the centre but neither the red quad's middle at -33 nor the corner.
	EXPECT_EQ(pixel(centre, centre), test::green);
	EXPECT_EQ(pixel(centre - 33, centre), test::red);
	EXPECT_EQ(pixel(2, 2), test::sky_blue);

	// Wherever the camera goes, the sky box goes with it.
	look_down_from(Vec3(1000, 2000, 10));
	draw_frame();
	EXPECT_EQ(pixel(centre, centre), test::sky_blue);
	// The box is the eye ± 500 on each axis: 1000 ± 500, 2000 ± 500 and 10 ± 500.
	EXPECT_TRUE(scene->get_sky_box()->get_bounding_box().equals(
		AxisAlignedBox(Vec3(500, 1500, -490), Vec3(1500, 2500, 510))));
}

TEST_F(RenderTest, ObjectsSharingAMeshBindItOnce)
{
	load();
	// Added red, green, red: sorted by mesh, the two red ones are drawn one after the other.
	add_visible(L"red quad", translation(Vec3(-3, 0, 0)));
	add_visible(L"green quad", translation(Vec3(0, 3, 0)));
	add_visible(L"red quad", translation(Vec3(3, 0, 0)));
	scene->update();
	const auto &counters = draw_frame();
	// The first bind of the frame has no mesh to release, so three binds go with two unbinds. The
	// fourth draw call is the second red quad, which uses the binding of the first.
	EXPECT_EQ(counters.mesh_binds, 3u) << "sky box, red quad, green quad";
	EXPECT_EQ(counters.mesh_unbinds, 2u);
	EXPECT_EQ(counters.draw_calls, 4u);
	const auto &list = scene->get_visible_objects();
	ASSERT_EQ(list.size(), 3u);
	EXPECT_EQ(list[0]->get_mesh(), list[1]->get_mesh());
	EXPECT_LT(list[1]->get_mesh()->get_id(), list[2]->get_mesh()->get_id());
	EXPECT_TRUE(list[2]->get_mesh()->is_bound()) << "the last mesh stays bound";
	EXPECT_EQ(pixel(centre - 33, centre), test::red);
	EXPECT_EQ(pixel(centre + 33, centre), test::red);
	EXPECT_EQ(pixel(centre, centre + 33), test::green);
}

TEST_F(RenderTest, UnchangedCameraRedrawsTheSameListsWithoutQueries)
{
	load();
	const auto removed = add_visible(L"red quad", translation(Vec3(-3, 0, 0)));
	add_visible(L"green quad", translation(Vec3(3, 0, 0)));
	scene->update();
	draw_frame();
	// A copy, not a reference, so that the later comparison is against the list as it was in this
	// frame.
	const auto visible = scene->get_visible_objects();
	const auto queries = scene->get_index_query_count();

	scene->remove_object(removed);
	// Built outside the scene and given mesh, transform and visibility before it is added. No
	// update() follows, so only the camera flag decides when it shows up.
	auto added = std::make_shared<Object>(99);
	added->set_mesh(L"green quad", scene->get_resources());
	added->set_transform(translation(Vec3(0, 3, 0)));
	added->set_visible(true);
	scene->add_to_scene(added);

	const auto &counters = draw_frame(false);
	EXPECT_EQ(scene->get_index_query_count(), queries);
	EXPECT_EQ(scene->get_visible_objects(), visible);
	EXPECT_EQ(counters.draw_calls, 3u);
	EXPECT_EQ(pixel(centre - 33, centre), test::red) << "removed, but still in the list";
	EXPECT_EQ(pixel(centre, centre + 33), test::sky_blue) << "added, not yet listed";

	// With the flag set the lists are gathered again, at a cost of three index queries: the
	// removed quad goes and the added one appears.
	draw_frame(true);
	EXPECT_EQ(scene->get_index_query_count(), queries + 3);
	EXPECT_EQ(pixel(centre - 33, centre), test::sky_blue);
	EXPECT_EQ(pixel(centre, centre + 33), test::green);
}

TEST_F(RenderTest, CameraPositionIsTheEyePointOfTheView)
{
	load();
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	// The view moves the world by (-1, -2, -3), which puts the point (1, 2, 3) at the origin of
	// eye space: that is the eye.
	glTranslatef(-1, -2, -3);
	scene->update_camera();
	EXPECT_EQ(scene->get_shader_data().camera_position, Vec3(1, 2, 3));
	EXPECT_EQ(scene->get_view(), Mat4::translation(Vec3(-1, -2, -3)));
	// A transform is three rows of four, so the eye position sits in the last column, at elements
	// 3, 7 and 11.
	EXPECT_EQ(scene->get_sky_box()->get_transform(),
		(Object::Transform{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}));

	glLoadIdentity();
	// The translation applies first and brings (4, -5, 6) to the origin, where the rotation leaves
	// it. Just negating the matrix's last column would give (5, 4, 6), so this case shows that the
	// rotation is undone too.
	glRotatef(90, 0, 0, 1);
	glTranslatef(-4, 5, -6);
	scene->update_camera();
	const Vec3 eye = scene->get_shader_data().camera_position;
	EXPECT_NEAR(eye.x, 4, 1e-5f);
	EXPECT_NEAR(eye.y, -5, 1e-5f);
	EXPECT_NEAR(eye.z, 6, 1e-5f);
}

TEST_F(RenderTest, NightLightsLightWhatTheyReachAndNothingElse)
{
	load();
	const auto near = add_visible(L"lit quad", translation(Vec3(0, 0, 0)));
	const auto far = add_visible(L"lit quad", translation(Vec3(60, 0, 0)));
	const auto lamp = scene->add_light();
	// w = 1 makes this a lamp at a place, 2 above the near quad, and not a direction. With ambient
	// and specular at zero, diffuse light is all it adds.
	lamp->set_position(Vec4(0, 0, 2, 1));
	lamp->set_diffuse(Vec4(4, 4, 4, 1));
	lamp->set_ambient(Vec4(0, 0, 0, 0));
	lamp->set_specular(Vec4(0, 0, 0, 0));
	scene->add_sun();
	scene->update();

	// Looks from 5 above the point, so that its quad fills the centre pixel, and draws a new frame
	// each time. The frame buffer then holds the view of the last point asked for.
	const auto brightness_over = [&](const Vec3 &point) {
		look_down_from(point + Vec3(0, 0, 5));
		draw_frame();
		return brightness(pixel(centre, centre));
	};

	scene->set_daylight(true);
	EXPECT_EQ(brightness_over(Vec3(0, 0, 0)), 255) << "the sun reaches everything";
	EXPECT_EQ(brightness_over(Vec3(60, 0, 0)), 255);

	scene->set_daylight(false);
	// At night the first light slot of the near quad holds the lamp, while that of the far quad,
	// 60 units away, is empty.
	EXPECT_EQ(near->get_light_buffers()[0]->get_lights()[0], lamp);
	EXPECT_FALSE(far->get_light_buffers()[0]->get_lights()[0]);
	const int lit = brightness_over(Vec3(0, 0, 0));
	// The lit material has ambient 1 and a white texture, so ambient light alone gives 0.2 × 255 =
	// 51.
	const int unlit = brightness_over(Vec3(60, 0, 0));
	// Only the scene's ambient (0.2) reaches the far quad.
	EXPECT_NEAR(unlit, 51, 2);
	EXPECT_GT(lit, 120);
	EXPECT_LT(lit, 255);
	// Read from the last frame, the one over the far quad.
	const auto p = pixel(centre, centre);
	EXPECT_EQ(p[0], p[1]) << "white light on a white texture";
}

TEST_F(RenderTest, ReflectionPassDrawsTheMirroredWorldIntoItsTexture)
{
	load({.reflections = true});
	// Turned over, 2 above the water: from above only its mirror image shows its face.
	const auto above = add_visible(L"red quad", Object::Transform{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 2});
	add_visible(L"green quad", translation(Vec3(3, 0, -3)));  // under the water
	scene->update();

	const auto &counters = draw_frame();
	// The green quad lies below the water plane at z = -0.25 and so is missing from the reflection
	// list, though the main pass draws it.
	EXPECT_EQ(ids(scene->get_reflection_objects()), Ids{above->get_id()});
	EXPECT_EQ(counters.draw_calls, 5u) << "sky box and one object, then sky box and two";

	// The main pass lands in the frame buffer that was bound before.
	EXPECT_EQ(pixel(centre, centre), test::sky_blue) << "the red face looks down";
	// The quad at z = -3 is 13 below the eye, where a unit is 111 / 13 ≈ 8.5 pixels: 3 units to
	// the side are about 25 pixels.
	EXPECT_EQ(pixel(centre + 25, centre), test::green);

	const auto &frame_buffer = scene->get_reflection_frame_buffer();
	ASSERT_TRUE(frame_buffer->is_loaded());
	const auto &texture = frame_buffer->get_color_textures()[0].texture;
	ASSERT_TRUE(texture);
	// Sized for the 64 × 64 RGBA texture that the fixture configures. glGetTexImage writes the
	// whole level, so a larger texture would overrun it.
	std::vector<std::uint8_t> reflection(64 * 64 * 4);
	glBindTexture(GL_TEXTURE_2D, texture->get_texture_object());
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, reflection.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	// Mirrored at z = -0.25 the red quad lies 12.5 below the eye: about 9 pixels across.
	EXPECT_EQ(pixel_at(reflection, 64, 32, 32), test::red);
	EXPECT_EQ(pixel_at(reflection, 64, 32 + 3, 32 - 3), test::red);
	EXPECT_EQ(pixel_at(reflection, 64, 32 + 7, 32), test::sky_blue);
	// The green quad under the water would be mirrored 7.5 below the eye at x ≈ 54; the near
	// plane on the water cuts it away.
	EXPECT_EQ(pixel_at(reflection, 64, 54, 32), test::sky_blue);
	EXPECT_EQ(pixel_at(reflection, 64, 2, 2), test::sky_blue);

	// The reflection pass draws at 64 × 64; its viewport must not carry over to the caller.
	GLint viewport[4] = {};
	glGetIntegerv(GL_VIEWPORT, viewport);
	EXPECT_EQ(viewport[2], test::SceneGlTest::size);
	// Mirroring turns counter-clockwise faces clockwise, so a mirrored pass has to cull the other
	// side. After the frame it must be back faces again, or the next main pass would lose its
	// front faces.
	GLint cull = 0;
	glGetIntegerv(GL_CULL_FACE_MODE, &cull);
	EXPECT_EQ(cull, GL_BACK);
}

namespace
{
	GLint get_integer(GLenum name)
	{
		// If the query fails, glGetIntegerv writes nothing and the result stays -1, which matches
		// no buffer name.
		GLint value = -1;
		glGetIntegerv(name, &value);
		return value;
	}

	/// Without the sky box, drawn first in every pass, the first object of a frame may find its
	/// own mesh still bound from the frame before.
	class BoundMeshTest : public RenderTest
	{
	protected:
		// Draws one frame with the red quad as the sole object, so its mesh is the one left bound,
		// and returns that object.
		ObjectSharedPtr load_without_sky_box()
		{
			load();
			scene->get_sky_box()->set_visible(false);
			const auto red = add_visible(L"red quad", translation(Vec3(-3, 0, 0)));
			scene->update();
			draw_frame();
			return red;
		}
	};
}

TEST_F(BoundMeshTest, AnUploadBetweenFramesLeavesTheBoundMeshDrawable)
{
	const auto red = load_without_sky_box();
	const auto mesh = std::dynamic_pointer_cast<HardwareMesh>(red->get_mesh());
	ASSERT_TRUE(mesh);
	// Its first use loads the green quad into new buffer objects.
	add_visible(L"green quad", translation(Vec3(3, 0, 0)));
	// An assertion that ends the test, because going on to draw without an index buffer could
	// crash instead of failing.
	ASSERT_EQ(get_integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), GLint(mesh->get_index_buffer()->get_id()))
		<< "drawing the red quad without binding it again would read indices from address 0";
	EXPECT_EQ(get_integer(GL_ARRAY_BUFFER_BINDING), GLint(mesh->get_vertex_buffers()[0]->get_id()));

	scene->update();
	const auto &counters = draw_frame();
	EXPECT_EQ(counters.mesh_binds, 1u) << "the red quad stays bound, the green one is bound";
	EXPECT_EQ(pixel(centre - 33, centre), test::red);
	EXPECT_EQ(pixel(centre + 33, centre), test::green);
}

TEST_F(BoundMeshTest, AMeshUnloadedBetweenFramesIsBoundAgain)
{
	const auto red = load_without_sky_box();
	// Deletes the buffers while they are still bound. GL then resets those bindings to 0, but
	// enabled client arrays stay on unless they are switched off.
	red->get_mesh()->unload();
	ASSERT_FALSE(glIsEnabled(GL_VERTEX_ARRAY)) << "its arrays pointed into the deleted buffers";
	EXPECT_EQ(get_integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);

	// Draws from the old lists with no update() between: drawing itself has to load the mesh again
	// and bind it.
	const auto &counters = draw_frame(false);
	EXPECT_EQ(counters.mesh_binds, 1u);
	EXPECT_TRUE(red->get_mesh()->is_loaded());
	EXPECT_EQ(pixel(centre - 33, centre), test::red);
}

TEST_F(BoundMeshTest, TheRendererHoldsNothingOfAScene)
{
	load();
	scene->get_sky_box()->set_visible(false);
	auto &resources = scene->get_resources();
	// Made here and not by the mesh manager, so the test can release its own pointer and watch the
	// mesh expire. Only the file name is borrowed from the managed green quad.
	auto mesh = std::make_shared<HardwareMesh>(L"loose", &resources);
	mesh->set_file_name(resources.get_mesh_manager()->get_mesh(L"green quad")->get_file_name());
	scene->add_object(mesh, translation(Vec3(3, 0, 0)), {L"green"})->set_visible(true);
	scene->update();
	draw_frame();
	ASSERT_EQ(pixel(centre + 33, centre), test::green);

	const std::weak_ptr<Mesh> drawn = mesh;
	// The test's own pointer has to go first, or it would keep the mesh alive. The draw after
	// clear() then rebuilds the visible list, which would otherwise still hold the object.
	mesh.reset();
	scene->clear();
	draw_frame();
	ASSERT_TRUE(scene->get_visible_objects().empty());
	EXPECT_TRUE(drawn.expired()) << "the last mesh drawn goes with its last object";
	EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY)) << "and its arrays with it";

	// Nothing of this scene is bound when the next one starts.
	add_visible(L"red quad", translation(Vec3(-3, 0, 0)));
	scene->update();
	draw_frame();
	// The red quad is still bound here, so destroying the scene has to undo the binding as well.
	scene.reset();
	EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
	EXPECT_EQ(get_integer(GL_ARRAY_BUFFER_BINDING), 0);
	EXPECT_EQ(get_integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
}
