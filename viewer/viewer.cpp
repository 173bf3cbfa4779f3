/*
 * Runs an interactive 3D view of a world: each pass of run() empties the SDL event queue, draws a
 * frame and, about once a second, refreshes the frame rate in the caption. Input changes the
 * camera fields, the lighting or the loaded scene; draw_frame turns the camera fields into the
 * modelview matrix, which dragging reads back from OpenGL. An OpenGL context has to be current
 * before init, and init has to come before drawing.
 */
#include "viewer.hpp"

#include "loamwick/core/logger.hpp"
#include "loamwick/gl/opengl_extension.hpp"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

namespace loamwick
{
	namespace
	{
		constexpr float zoom_step = 5.0f;
		constexpr float degrees_per_pixel = 0.33333334f;

		// e^(zoom × 0.01); above a zoom of about 8872 that exceeds every float, and the largest
		// one keeps the camera matrices finite.
		float distance_for_zoom(float zoom)
		{
			// Within the zoom limits, each wheel step multiplies or divides the distance by about
			// e^0.05 = 1.051. A zoom of 500 gives about 148.4; the upper limit of 10000 would give
			// about 2.7e43 and is capped.
			const long double exact =
				std::exp(static_cast<long double>(zoom) * static_cast<long double>(0.01f));
			const long double largest = std::numeric_limits<float>::max();
			return static_cast<float>(exact < largest ? exact : largest);
		}
	}

	std::string format_caption(bool height_map, bool static_instancing, bool day, float fps)
	{
		std::ostringstream text;
		text << (height_map ? "Height map" : "Tallowmere") << " ";
		if (static_instancing)
		{
			text << "(static instancing) ";
		}
		text << "at " << (day ? "day" : "night") << "\tfps " << fps;
		return text.str();
	}

	Viewer::Viewer() : Viewer(Platform{})
	{
	}

	Viewer::Viewer(Platform platform) : platform(std::move(platform))
	{
		// Going through set_zoom sets distance as well, here to about 54.6.
		set_zoom(400.0f);
	}

	void Viewer::init(int width, int height)
	{
		init_opengl_extensions(platform.get_proc_address);
		Logger::get().enable_all_categories();
		load_configuration(L"config.xml");

		glEnable(GL_TEXTURE_2D);
		glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
		glClearDepth(1.0);
		glDepthFunc(GL_LESS);
		glEnable(GL_DEPTH_TEST);
		glShadeModel(GL_SMOOTH);
		glEnable(GL_CULL_FACE);
		glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
		glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
		glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
		glEnable(GL_COLOR_SUM);
		glDisable(GL_DITHER);
		glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
		glEnable(GL_COLOR_MATERIAL);
		glViewport(0, 0, width, height);
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		// The cast keeps the fraction: 1024 by 768 gives 1.333, where integer division would give
		// 1.
		gluPerspective(60.0, static_cast<double>(width) / height, 1.0, 250.0);
		// draw_frame loads and multiplies the current matrix without choosing one, so the
		// modelview matrix has to be selected.
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();

		set_projection(60.0f, static_cast<float>(width), static_cast<float>(height), 1.0f,
			2500.0f);
	}

	void Viewer::run()
	{
		std::uint32_t start = platform.ticks();
		std::uint32_t frames = 0;
		while (running)
		{
			handle_events();
			draw_frame();
			const std::uint32_t now = platform.ticks();
			++frames;
			// Unsigned subtraction stays right when the millisecond counter wraps to 0. With 61
			// frames in 1016 ms, fps becomes about 60.04.
			const std::uint32_t elapsed = now - start;
			if (elapsed > 1000)
			{
				fps = static_cast<float>(frames * 1000) / static_cast<float>(elapsed);
				update_caption();
				start = now;
				frames = 0;
			}
		}
	}

	void Viewer::handle_events()
	{
		SDL_Event event;
		while (SDL_PollEvent(&event))
		{
			switch (event.type)
			{
			case SDL_KEYDOWN:
				handle_key_down(event.key.keysym.sym);
				break;
			case SDL_MOUSEMOTION:
				handle_mouse_motion(event.motion);
				break;
			case SDL_MOUSEBUTTONDOWN:
				handle_mouse_button_down(event.button);
				break;
			case SDL_QUIT:
				running = false;
				break;
			default:
				break;
			}
		}
	}

	void Viewer::handle_key_down(int key)
	{
		switch (key)
		{
		case SDLK_ESCAPE:
		case SDLK_q:
			running = false;
			break;
		case SDLK_c:
			center_camera();
			break;
		case SDLK_d:
			// The caption shows the change at the next frame rate update, not at once.
			day = true;
			set_daylight(true);
			break;
		case SDLK_n:
			day = false;
			set_daylight(false);
			break;
		case SDLK_F1:
			load_world(0);
			break;
		case SDLK_F2:
			load_world(1);
			break;
		case SDLK_F3:
			load_world(2);
			break;
		default:
			break;
		}
	}

	void Viewer::handle_mouse_button_down(const SDL_MouseButtonEvent &event)
	{
		switch (event.button)
		{
		case SDL_BUTTON_LEFT:
		case SDL_BUTTON_RIGHT:
			// Drags are measured from this snapshot, not from the last motion event, so rounding
			// does not add up and bringing the cursor back to the press point restores the view.
			press_x = static_cast<float>(event.x);
			press_y = static_cast<float>(event.y);
			saved_rotation_z = rotation_z;
			saved_rotation_x = rotation_x;
			saved_position = position;
			break;
		case SDL_BUTTON_WHEELUP:
			set_zoom(zoom - zoom_step);
			break;
		case SDL_BUTTON_WHEELDOWN:
			set_zoom(zoom + zoom_step);
			break;
		default:
			break;
		}
	}

	void Viewer::handle_mouse_motion(const SDL_MouseMotionEvent &event)
	{
		if (event.state & SDL_BUTTON(SDL_BUTTON_LEFT))
		{
			// The world point under the cursor at the press follows the cursor.
			const Vec3 at_press =
				unproject_at_depth(-position, std::trunc(press_x), std::trunc(-press_y));
			// The y values are negated but not offset by the window height: at one fixed depth the
			// offset would shift both points alike, so it cancels in the difference.
			const Vec3 now = unproject_at_depth(-position, event.x, -event.y);
			position = saved_position + (now - at_press);
			camera_changed = true;
		}
		else if (event.state & SDL_BUTTON(SDL_BUTTON_RIGHT))
		{
			// Moving 90 pixels to the left of the press adds 30 degrees to rotation_z.
			rotation_z = (press_x - event.x) * degrees_per_pixel + saved_rotation_z;
			rotation_x = (press_y - event.y) * degrees_per_pixel + saved_rotation_x;
			camera_changed = true;
		}
	}

	void Viewer::draw_frame()
	{
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		// OpenGL applies the last of these calls to a vertex first: the world is shifted by
		// position, turned about z, then about x, and moved away by distance. The camera therefore
		// orbits the world point -position.
		glLoadIdentity();
		glTranslated(0.0, 0.0, -distance);
		glRotated(-rotation_x, 1.0, 0.0, 0.0);
		glRotated(-rotation_z, 0.0, 0.0, 1.0);
		glTranslated(position.x, position.y, position.z);
		draw(camera_changed);
		camera_changed = false;
		platform.swap_buffers();
	}

	void Viewer::center_camera()
	{
		rotation_z = 135.0f;
		rotation_x = 30.0f;
		set_zoom(500.0f);
		const Bounds box = get_bounding_box();
		// A box from (0, 0, 0) to (100, 60, 20) gives (-50, -30, -10), which brings its centre to
		// the point the camera orbits.
		position = -(box.min + box.max) / 2.0f;
		camera_changed = true;
	}

	void Viewer::load_world(int kind)
	{
		// init ties the ambient and diffuse material to the current color, so white resets both.
		glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
		switch (kind)
		{
		case 0:
			load_map(L"maps/startmap.gvx", false);
			break;
		case 1:
			load_height_map(L"terrain/map.dds");
			break;
		default:
			load_map(L"maps/startmap.gvx", true);
			break;
		}
		set_daylight(true);
		static_instancing = kind == 2;
		height_map = kind == 1;
		day = true;
		update_caption();
	}

	void Viewer::update_caption()
	{
		caption = format_caption(height_map, static_instancing, day, fps);
		SDL_WM_SetCaption(caption.c_str(), nullptr);
	}

	Vec3 Viewer::unproject_at_depth(const Vec3 &point, double x, double y) const
	{
		GLint viewport[4];
		GLdouble model_view[16];
		GLdouble projection_matrix[16];
		glGetIntegerv(GL_VIEWPORT, viewport);
		glGetDoublev(GL_MODELVIEW_MATRIX, model_view);
		glGetDoublev(GL_PROJECTION_MATRIX, projection_matrix);
		GLdouble window_x = 0.0;
		GLdouble window_y = 0.0;
		GLdouble window_z = 0.0;
		GLdouble world_x = point.x;
		GLdouble world_y = point.y;
		GLdouble world_z = point.z;
		// GLU leaves its results unwritten for a singular matrix; the point itself then stands
		// in, so a drag moves nothing.
		if (gluProject(point.x, point.y, point.z, model_view, projection_matrix, viewport,
				&window_x, &window_y, &window_z) == GL_FALSE ||
			gluUnProject(x, y, window_z, model_view, projection_matrix, viewport, &world_x,
				&world_y, &world_z) == GL_FALSE)
		{
			return point;
		}
		return {static_cast<float>(world_x), static_cast<float>(world_y),
			static_cast<float>(world_z)};
	}

	void Viewer::set_zoom(float value)
	{
		// distance is derived from zoom, so both are set together here; a wheel step past a limit
		// leaves them at that limit.
		zoom = std::min(std::max(value, min_zoom), max_zoom);
		distance = distance_for_zoom(zoom);
		camera_changed = true;
	}
}
