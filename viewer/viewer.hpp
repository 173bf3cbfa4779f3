#pragma once

#include "loamwick/core/vec3.hpp"
#include "loamwick/world/world_scene.hpp"

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

namespace loamwick
{
	/// "Tallowmere at day\tfps 60": what is loaded, the lighting and the measured frame rate.
	std::string format_caption(bool height_map, bool static_instancing, bool day, float fps);

	/// The scene with a mouse-driven orbit camera, key bindings and a caption showing what is
	/// loaded and the frame rate.
	class Viewer : public WorldScene
	{
	public:
		/// What the viewer takes from SDL besides events, replaceable in tests: the millisecond
		/// clock, the buffer swap at the end of each frame and the OpenGL entry point lookup.
		struct Platform
		{
			std::function<std::uint32_t()> ticks = SDL_GetTicks;
			std::function<void()> swap_buffers = SDL_GL_SwapBuffers;
			std::function<void *(const char *)> get_proc_address = SDL_GL_GetProcAddress;
		};

		Viewer();
		explicit Viewer(Platform platform);

		void init(int width, int height);
		/// The main loop, until Escape, q or the window's close request.
		void run();

		void handle_events();
		void handle_key_down(int key);
		void handle_mouse_button_down(const SDL_MouseButtonEvent &event);
		void handle_mouse_motion(const SDL_MouseMotionEvent &event);
		void draw_frame();
		void center_camera();
		/// 0: the start map, 1: the height-map terrain, 2: the start map with static instancing.
		void load_world(int kind);
		void update_caption();
		/// The world point at window position (x, y) at the window depth of the given point,
		/// through the matrices OpenGL currently holds.
		Vec3 unproject_at_depth(const Vec3 &point, double x, double y) const;

		const Vec3 &get_position() const { return position; }
		const Vec3 &get_saved_position() const { return saved_position; }
		float get_rotation_z() const { return rotation_z; }
		float get_rotation_x() const { return rotation_x; }
		float get_fps() const { return fps; }
		float get_distance() const { return distance; }
		float get_zoom() const { return zoom; }
		bool is_running() const { return running; }
		bool is_camera_changed() const { return camera_changed; }
		bool is_static_instancing() const { return static_instancing; }
		bool is_day() const { return day; }
		bool is_height_map() const { return height_map; }
		/// The text of the last caption update; empty before the first.
		const std::string &get_caption() const { return caption; }

		static constexpr float min_zoom = 10.0f;
		static constexpr float max_zoom = 10000.0f;

	private:
		void set_zoom(float value);

		Vec3 position;
		Vec3 saved_position;
		float press_x = 0.0f;
		float press_y = 0.0f;
		float rotation_z = 135.0f;
		float rotation_x = 30.0f;
		float saved_rotation_z = 0.0f;
		float saved_rotation_x = 0.0f;
		float fps = 0.0f;
		float distance = 0.0f;
		float zoom = 0.0f;
		bool running = true;
		bool camera_changed = true;
		bool static_instancing = false;
		bool day = true;
		bool height_map = false;

		Platform platform;
		std::string caption;
	};
}
