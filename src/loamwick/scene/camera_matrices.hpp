#pragma once

#include "loamwick/core/mat4.hpp"
#include "loamwick/core/vec4.hpp"

namespace loamwick
{
	/// Maps clip x and y from −1…1 to 0…1 for texture look-ups and leaves z alone.
	Mat4 bias_matrix();

	/// A symmetric perspective projection; fov is the vertical angle in degrees.
	Mat4 perspective_matrix(float fov, float width, float height, float near, float far);

	/// The reflection at the plane a·x + b·y + c·z + d = 0. The normal is made unit length,
	/// d is taken as given.
	Mat4 mirror_matrix(const Vec4 &plane);

	/// The projection with its near plane moved onto an eye-space clip plane, so that nothing
	/// on the plane's negative side is drawn and the depth range stays usable.
	Mat4 oblique_projection(const Mat4 &projection, const Vec4 &clip_plane);

	/// A parallel projection of the eye-space box left…right, bottom…top, with depths near…far
	/// in front of the eye (the eye looks down −z; either depth may lie behind it).
	Mat4 orthographic_matrix(float left, float right, float bottom, float top, float near,
		float far);

	/// A rotation whose eye looks against `towards` (eye-space +z is `towards`, normalised), for
	/// a view from a light infinitely far away. A zero vector gives the view down −z.
	Mat4 look_from_direction(const Vec3 &towards);
}
