#pragma once

#include "loamwick/core/mat4.hpp"
#include "loamwick/core/vec3.hpp"

#include <string>

namespace loamwick
{
	/// The engine's world: what is loaded, the camera matrices and the drawing of a frame.
	class Scene
	{
	public:
		/// Corners of the box around every indexed object.
		struct Bounds
		{
			Vec3 min;
			Vec3 max;
		};

		Scene();
		virtual ~Scene();
		Scene(const Scene &) = delete;
		Scene &operator=(const Scene &) = delete;

		/// Reads the engine configuration; the engine has nothing to configure so far.
		void load_configuration(const std::wstring &file_name);
		/// fov in degrees; width and height in pixels.
		void set_projection(float fov, float width, float height, float near, float far);
		/// Draws one frame. When camera_changed is true the current OpenGL model-view matrix
		/// must hold the camera's world-to-eye matrix.
		void draw(bool camera_changed);
		/// Takes the view from the current OpenGL model-view matrix.
		void update_camera();

		/// By day only the sun lights the world, at night every other light does.
		void set_daylight(bool day);
		void load_map(const std::wstring &name, bool static_instancing);
		void load_height_map(const std::wstring &name);

		/// All zero while no object is indexed.
		Bounds get_bounding_box() const;
		const Mat4 &get_projection() const { return projection; }
		const Mat4 &get_view() const { return view; }
		int get_viewport_width() const { return viewport_width; }
		int get_viewport_height() const { return viewport_height; }

	private:
		Mat4 projection = Mat4::identity();
		Mat4 view = Mat4::identity();
		int viewport_width = 0;
		int viewport_height = 0;
	};
}
