/*
 * Drives a viewer through its handlers on the test support's OpenGL context and checks the GL
 * state, the camera and the caption that result. The fixture writes a small configuration into the
 * working directory, runs init and draws one frame: a left drag unprojects through the matrices
 * that a frame leaves current, and the frame also clears the camera's changed flag. The tests then
 * feed it synthetic mouse and key events and read its getters, or project a world point back to
 * the window. The main loop test builds its own viewers on a scripted clock.
 */
#include "viewer.hpp"

#include "formats/dds_writer.hpp"
#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "sdl_events.hpp"
#include "support/gl_context.hpp"

#include <GL/gl.h>
#include <GL/glu.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using loamwick::Vec3;
using loamwick::Viewer;
using loamwick::test::button_down;
using loamwick::test::motion;

namespace
{
	// No window: frames stay in the test's frame buffer.
	Viewer::Platform offscreen()
	{
		// The clock stands still at 0, which is enough because no test on this platform calls run.
		return {[] { return std::uint32_t{0}; }, [] {}, &loamwick::test::GlContext::get_proc_address};
	}

	void write_file(const std::string &name, const std::string &text)
	{
		// Binary mode keeps the bytes of the DDS file as they are. The temporary stream closes at
		// the end of the statement, so the file is complete before init reads it.
		std::ofstream(name, std::ios::binary) << text;
	}

	/// What `init` reads from the working directory: every extension switched on, low quality,
	/// empty resource lists but for the sky box's material and texture.
	void write_configuration()
	{
		std::string switches;
		for (const auto &row : loamwick::OpenglExtensionUtil::rows())
		{
			const std::string name = loamwick::wstring_to_utf8(row.name);
			switches += "<" + name + ">true</" + name + ">";
		}
		// The quality is low, so of the sky box's three quality entries below only low holds a
		// material. The file names under resources must match the files written next.
		write_file("config.xml",
			"<config><archives><dir>.</dir></archives><opengl_extensions>" + switches +
				"</opengl_extensions><quality><material_quality>low</material_quality>"
				"<use_shaders>false</use_shaders><use_reflections>false</use_reflections>"
				"<use_shadows>false</use_shadows></quality><resources><meshs>meshs.xml</meshs>"
				"<textures>textures.xml</textures><materials>materials.xml</materials>"
				"<shaders>shaders.xml</shaders><frame-buffers>frame-buffers.xml</frame-buffers>"
				"</resources></config>");
		write_file("meshs.xml", "<meshs></meshs>");
		write_file("shaders.xml", "<shaders></shaders>");
		write_file("frame-buffers.xml", "<frame-buffers></frame-buffers>");
		write_file("materials.xml",
			"<materials><compound-material><name>sky box</name><blend><color_mode>add</color_mode>"
			"<alpha_mode>add</alpha_mode><source_color_function>one</source_color_function>"
			"<dest_color_function>zero</dest_color_function>"
			"<source_alpha_function>one</source_alpha_function>"
			"<dest_alpha_function>zero</dest_alpha_function><color>0 0 0 0</color></blend>"
			"<surface><emission>0 0 0 1</emission><ambient>1 1 1 1</ambient>"
			"<diffuse>1 1 1 1</diffuse><specular>0 0 0 1</specular><shininess>0</shininess>"
			"</surface><reflection>true</reflection><shadow_caster>false</shadow_caster>"
			"<qualities><low><simple-material><texture_name>sky</texture_name>"
			"<transparent>false</transparent><lightning>false</lightning></simple-material>"
			"</low><medium/><high/></qualities></compound-material></materials>");
		write_file("textures.xml",
			"<textures><file-texture><name>sky</name><file_name>sky.dds</file_name>"
			"<formats>RGBA8</formats><target>2d_texture</target><mag_filter>linear</mag_filter>"
			"<min_filter>linear</min_filter><mipmap_filter>none</mipmap_filter>"
			"<anisotropic_filter>1</anisotropic_filter><mipmap_count>0</mipmap_count>"
			"<wrap_s>clamp_to_edge</wrap_s><wrap_t>clamp_to_edge</wrap_t></file-texture>"
			"</textures>");
		loamwick::formats::RgbaImage sky(1, 1);
		sky.pixels = {96, 128, 176, 255};
		write_file("sky.dds",
			loamwick::formats::make_dds(loamwick::formats::DdsPixelFormat::a8r8g8b8(), {sky})
				.bytes());
	}

	class ViewerGlTest : public loamwick::test::GlTest
	{
	protected:
		// The viewer member is constructed before this runs, but its init reads the configuration
		// and calls OpenGL, so both must be ready first. The frame drawn last gives the mouse
		// handlers matrices to unproject with and resets is_camera_changed to false.
		void SetUp() override
		{
			GlTest::SetUp();
			write_configuration();
			viewer.init(1024, 768);
			viewer.draw_frame();
		}

		/// Window position of a world point through the matrices OpenGL holds now.
		static std::array<double, 2> project(const Vec3 &p)
		{
			GLint viewport[4];
			GLdouble model_view[16];
			GLdouble projection[16];
			glGetIntegerv(GL_VIEWPORT, viewport);
			glGetDoublev(GL_MODELVIEW_MATRIX, model_view);
			glGetDoublev(GL_PROJECTION_MATRIX, projection);
			GLdouble x = 0;
			GLdouble y = 0;
			GLdouble z = 0;
			gluProject(p.x, p.y, p.z, model_view, projection, viewport, &x, &y, &z);
			return {x, y};
		}

		Viewer viewer{offscreen()};
	};
}

TEST_F(ViewerGlTest, InitSetsTheOpenGlStateAndTheSceneProjection)
{
	// A second viewer that has drawn nothing, so that the state read below is the one init leaves.
	Viewer fresh{offscreen()};
	fresh.init(1024, 768);
	for (const GLenum cap : {GL_TEXTURE_2D, GL_DEPTH_TEST, GL_CULL_FACE, GL_COLOR_SUM,
			 GL_COLOR_MATERIAL})
	{
		EXPECT_TRUE(glIsEnabled(cap)) << std::hex << cap;
	}
	EXPECT_FALSE(glIsEnabled(GL_DITHER));
	GLint value = 0;
	glGetIntegerv(GL_DEPTH_FUNC, &value);
	EXPECT_EQ(value, GL_LESS);
	glGetIntegerv(GL_SHADE_MODEL, &value);
	EXPECT_EQ(value, GL_SMOOTH);
	glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &value);
	EXPECT_EQ(value, GL_SEPARATE_SPECULAR_COLOR);
	glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &value);
	EXPECT_EQ(value, 1);
	glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &value);
	EXPECT_EQ(value, GL_AMBIENT_AND_DIFFUSE);
	GLint viewport[4];
	glGetIntegerv(GL_VIEWPORT, viewport);
	EXPECT_EQ(viewport[2], 1024);
	EXPECT_EQ(viewport[3], 768);

	EXPECT_EQ(fresh.get_viewport_width(), 1024);
	EXPECT_EQ(fresh.get_viewport_height(), 768);
	const auto &projection = fresh.get_projection();
	// A vertical field of view of 60 degrees: 1 / tan(30) = 1.7320508, and across the width that
	// times 768 / 1024 = 1.2990381.
	EXPECT_NEAR(projection(0, 0), 1.2990381f, 1e-6f);
	EXPECT_NEAR(projection(1, 1), 1.7320508f, 1e-6f);
	// Near plane 1 and far plane 2500: -(2500 + 1) / (2500 - 1) = -1.0008003 and -2 * 2500 * 1 /
	// 2499 = -2.0008003.
	EXPECT_NEAR(projection(2, 2), -1.0008003f, 1e-6f);
	EXPECT_NEAR(projection(2, 3), -2.0008003f, 1e-6f);
	EXPECT_EQ(projection(3, 2), -1.0f);
	EXPECT_EQ(projection(3, 3), 0.0f);
}

TEST_F(ViewerGlTest, FrameViewLooksAtMinusPositionFromTheDistance)
{
	// Both angles and the position leave their starting values, so the check below cannot pass on
	// the initial camera alone. At a third of a degree per pixel, 60 pixels left and 30 down turn
	// 135 and 30 into 155 and 20.
	viewer.handle_mouse_button_down(button_down(SDL_BUTTON_RIGHT, 500, 400));
	viewer.handle_mouse_motion(motion(SDL_BUTTON(SDL_BUTTON_RIGHT), 440, 430));
	viewer.handle_mouse_button_down(button_down(SDL_BUTTON_LEFT, 500, 400));
	viewer.handle_mouse_motion(motion(SDL_BUTTON(SDL_BUTTON_LEFT), 530, 380));
	ASSERT_TRUE(viewer.is_camera_changed());
	viewer.draw_frame();
	EXPECT_FALSE(viewer.is_camera_changed());
	// The camera looks at the negated position: in eye space that point lies on the view axis, at
	// the camera's distance along negative z.
	const Vec3 eye = viewer.get_view().transform_point(-viewer.get_position());
	EXPECT_NEAR(eye.x, 0.0f, 1e-4f);
	EXPECT_NEAR(eye.y, 0.0f, 1e-4f);
	EXPECT_NEAR(eye.z, -viewer.get_distance(), 1e-3f);
	// The scene leaves its own matrices current for the next frame's unprojection.
	GLfloat far_plane_term[16];
	// The transposed query returns the matrix row by row, so element 11 = 2 * 4 + 3 is row 2,
	// column 3, the term init's test reads as projection(2, 3).
	glGetFloatv(GL_TRANSPOSE_PROJECTION_MATRIX, far_plane_term);
	EXPECT_NEAR(far_plane_term[11], -2.0008003f, 1e-6f);
}

TEST_F(ViewerGlTest, LeftDragCarriesTheWorldPointUnderTheCursor)
{
	viewer.handle_mouse_button_down(button_down(SDL_BUTTON_LEFT, 512, 384));
	// Taken before the motion, while the matrices are still those of the grab; the depth is that
	// of the point the camera looks at.
	const Vec3 grabbed = viewer.unproject_at_depth(-viewer.get_position(), 512, -384);
	viewer.handle_mouse_motion(motion(SDL_BUTTON(SDL_BUTTON_LEFT), 600, 330));
	EXPECT_NE(viewer.get_position(), Vec3(0, 0, 0));
	// The drag only changes the position. The matrices that project reads follow with the next
	// frame.
	viewer.draw_frame();
	const auto window = project(grabbed);
	EXPECT_NEAR(window[0], 600.0, 0.05);
	// Mouse y grows downwards and window y upwards. The unprojection above takes the negated mouse
	// y, without the viewport height, so a cursor at 330 comes back as -330.
	EXPECT_NEAR(window[1], -330.0, 0.05);
}

TEST_F(ViewerGlTest, LeftDragBackToItsStartLeavesThePosition)
{
	viewer.handle_mouse_button_down(button_down(SDL_BUTTON_LEFT, 300, 200));
	viewer.handle_mouse_motion(motion(SDL_BUTTON(SDL_BUTTON_LEFT), 350, 260));
	viewer.handle_mouse_motion(motion(SDL_BUTTON(SDL_BUTTON_LEFT), 300, 200));
	// Exact equality: the outward motion may leave no rounding behind in the position.
	EXPECT_EQ(viewer.get_position(), viewer.get_saved_position());
	EXPECT_EQ(viewer.get_position(), Vec3(0, 0, 0));
}

TEST_F(ViewerGlTest, BothButtonsHeldOnlyPan)
{
	viewer.handle_mouse_button_down(button_down(SDL_BUTTON_RIGHT, 300, 200));
	// Only the right button was pressed, but the held buttons in the motion decide: with the left
	// one among them the 50 pixels pan. As a rotation they would have made 135 into about 151.7.
	viewer.handle_mouse_motion(motion(
		SDL_BUTTON(SDL_BUTTON_LEFT) | SDL_BUTTON(SDL_BUTTON_RIGHT), 250, 200));
	EXPECT_EQ(viewer.get_rotation_z(), 135.0f);
	EXPECT_NE(viewer.get_position(), Vec3(0, 0, 0));
}

TEST_F(ViewerGlTest, MotionWithoutAHeldButtonChangesNothing)
{
	viewer.handle_mouse_button_down(button_down(SDL_BUTTON_RIGHT, 100, 100));
	viewer.handle_mouse_motion(motion(0, 10, 10));
	viewer.handle_mouse_motion(motion(SDL_BUTTON(SDL_BUTTON_MIDDLE), 10, 10));
	EXPECT_EQ(viewer.get_rotation_z(), 135.0f);
	EXPECT_EQ(viewer.get_position(), Vec3(0, 0, 0));
	// Still false from the frame drawn in SetUp, so neither the press nor the two motions set it.
	EXPECT_FALSE(viewer.is_camera_changed());
}

TEST_F(ViewerGlTest, CentreWithNothingLoadedLooksAtTheOrigin)
{
	// Moves everything that centring must reset: the drag turns the angles to 105 and 15, the left
	// drag shifts the position and the wheel takes the zoom from 400 to 395.
	viewer.handle_mouse_button_down(button_down(SDL_BUTTON_RIGHT, 0, 0));
	viewer.handle_mouse_motion(motion(SDL_BUTTON(SDL_BUTTON_RIGHT), 90, 45));
	viewer.handle_mouse_button_down(button_down(SDL_BUTTON_LEFT, 500, 400));
	viewer.handle_mouse_motion(motion(SDL_BUTTON(SDL_BUTTON_LEFT), 530, 380));
	viewer.handle_mouse_button_down(button_down(SDL_BUTTON_WHEELUP));
	viewer.draw_frame();
	ASSERT_NE(viewer.get_position(), Vec3(0, 0, 0));
	viewer.handle_key_down(SDLK_c);
	EXPECT_EQ(viewer.get_position(), Vec3(0, 0, 0));
	EXPECT_EQ(viewer.get_rotation_z(), 135.0f);
	EXPECT_EQ(viewer.get_rotation_x(), 30.0f);
	// Centring does not return to the starting zoom of 400. The distance below is e^(500 * 0.01) =
	// e^5.
	EXPECT_EQ(viewer.get_zoom(), 500.0f);
	EXPECT_NEAR(viewer.get_distance(), 148.41316f, 1e-3f);
	EXPECT_TRUE(viewer.is_camera_changed());
}

TEST_F(ViewerGlTest, WorldKeysWithoutWorldFilesFailAndChangeNothing)
{
	struct Case
	{
		int key;
		const wchar_t *file;
	};
	const Case cases[] = {
		{SDLK_F1, L"maps/startmap.gvx"},
		{SDLK_F2, L"terrain/map.dds"},
		{SDLK_F3, L"maps/startmap.gvx"},
	};
	// Day is the starting value, so night is set first: a failed load that reset the light would
	// show.
	viewer.handle_key_down(SDLK_n);
	for (const auto &c : cases)
	{
		try
		{
			viewer.handle_key_down(c.key);
			// Reached only when the key throws nothing. An exception of another type is not caught
			// here and fails the test by itself.
			ADD_FAILURE() << "no failure for key " << c.key;
		}
		catch (const loamwick::ExtendedException &e)
		{
			EXPECT_EQ(e.get_type_name(), L"file_not_found");
			EXPECT_NE(e.get_description().find(c.file), std::wstring::npos) << e.what();
		}
		EXPECT_FALSE(viewer.is_day());
		EXPECT_FALSE(viewer.is_height_map());
		EXPECT_FALSE(viewer.is_static_instancing());
		EXPECT_EQ(viewer.get_caption(), "");
	}
}

// The loop measures over intervals of more than 1000 ms; the clock also ends the loop after
// its last reading, as a key press would.
TEST_F(ViewerGlTest, MainLoopUpdatesTheFrameRateOnlyAfterMoreThan1000Ms)
{
	// The second base lies 512 ms before the 32-bit clock wraps, so the reading at 1000 comes back
	// as 488. Elapsed times come out right only as unsigned differences.
	for (const std::uint32_t base : {0u, 0xFFFFFE00u})
	{
		const std::vector<std::uint32_t> readings = {0, 1000, 1001, 1500, 2001, 2002, 2500};
		std::vector<std::string> captions;
		std::vector<float> rates;
		std::size_t next = 0;
		int swaps = 0;
		Viewer *target = nullptr;
		Viewer::Platform platform;
		// Records the caption and the rate before handing out a time, so each entry shows what the
		// frames before that reading left. The viewer is reached through target, which has to be
		// set before the first reading.
		platform.ticks = [&]() -> std::uint32_t {
			captions.push_back(target->get_caption());
			rates.push_back(target->get_fps());
			// Escape goes in with the last reading, so the loop ends after that frame and does not
			// ask for a time beyond the list.
			if (next + 1 == readings.size())
			{
				target->handle_key_down(SDLK_ESCAPE);
			}
			return base + readings[next++];
		};
		platform.swap_buffers = [&] { ++swaps; };
		platform.get_proc_address = &loamwick::test::GlContext::get_proc_address;
		Viewer looped(platform);
		target = &looped;
		looped.init(1024, 768);
		looped.run();

		ASSERT_EQ(next, readings.size()) << base;
		// The first reading is the start time; each of the other six closes one frame.
		EXPECT_EQ(swaps, static_cast<int>(readings.size()) - 1) << base;
		// Reading k shows the state after k - 1 frames: 1000 ms after the start is not enough,
		// 1001 ms is; then again 1001 ms after that.
		const std::vector<float> expected_rates = {0.0f, 0.0f, 0.0f, 2000.0f / 1001.0f,
			2000.0f / 1001.0f, 2000.0f / 1001.0f, 3000.0f / 1001.0f};
		for (std::size_t k = 0; k < readings.size(); ++k)
		{
			EXPECT_FLOAT_EQ(rates[k], expected_rates[k]) << base << " reading " << k;
		}
		EXPECT_EQ(captions[2], "") << base;
		EXPECT_EQ(captions[3], loamwick::format_caption(false, false, true, 2000.0f / 1001.0f));
		EXPECT_FLOAT_EQ(looped.get_fps(), 3000.0f / 1001.0f);
		EXPECT_EQ(looped.get_caption(),
			loamwick::format_caption(false, false, true, 3000.0f / 1001.0f));
	}
}
