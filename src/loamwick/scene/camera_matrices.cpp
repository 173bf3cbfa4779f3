/*
 * Builds matrices for column vectors, with translation in column 3, for projection, reflection and
 * light views; the functions share no state. The projections follow the OpenGL convention: the eye
 * looks down −z, and depths near to far map to −1 to 1. oblique_projection starts from a finished
 * projection and replaces only its third row.
 */
#include "loamwick/scene/camera_matrices.hpp"

#include <cmath>
#include <numbers>

namespace loamwick
{
	namespace
	{
		float sign(float v)
		{
			if (v > 0.0f)
			{
				return 1.0f;
			}
			return v < 0.0f ? -1.0f : 0.0f;
		}
	}

	Mat4 bias_matrix()
	{
		Mat4 b = Mat4::identity();
		b(0, 0) = 0.5f;
		b(0, 3) = 0.5f;
		b(1, 1) = 0.5f;
		b(1, 3) = 0.5f;
		return b;
	}

	Mat4 perspective_matrix(float fov, float width, float height, float near, float far)
	{
		// Dividing by 360 halves the angle and converts it to radians at once: 90 degrees gives
		// π/4, whose tangent is 1, so m is 1.
		const float m = 1.0f / std::tan(fov * std::numbers::pi_v<float> / 360.0f);
		Mat4 p;
		p(0, 0) = m / (width / height);
		p(1, 1) = m;
		p(2, 2) = (near + far) / (near - far);
		p(2, 3) = 2.0f * near * far / (near - far);
		p(3, 2) = -1.0f;
		return p;
	}

	Mat4 mirror_matrix(const Vec4 &plane)
	{
		const Vec3 n = plane.xyz().normalized();
		const float d = plane.w;
		Mat4 r = Mat4::identity();
		for (int row = 0; row < 3; ++row)
		{
			for (int column = 0; column < 3; ++column)
			{
				r(row, column) = (row == column ? 1.0f : 0.0f) - 2.0f * n[row] * n[column];
			}
			// For the plane (0, 1, 0, −2) this yields y' = 4 − y, so a point at y = 5 lands at −1.
			r(row, 3) = -2.0f * n[row] * d;
		}
		return r;
	}

	Mat4 oblique_projection(const Mat4 &projection, const Vec4 &clip_plane)
	{
		const Vec4 corner(sign(clip_plane.x), sign(clip_plane.y), 1.0f, 1.0f);
		// The eye-space point of the far clip corner chosen by the plane's x and y signs. Its clip
		// w is 1, so the factor 2 / (plane · q) gives it depth 2 − 1 = 1, exactly on the far
		// plane.
		const Vec4 q = projection.inverse() * corner;
		const Vec4 scaled = clip_plane * (2.0f / clip_plane.dot(q));
		const Vec4 row = scaled - projection.row(3);
		Mat4 result = projection;
		for (int column = 0; column < 4; ++column)
		{
			result(2, column) = row[column];
		}
		return result;
	}

	Mat4 orthographic_matrix(float left, float right, float bottom, float top, float near,
		float far)
	{
		Mat4 o = Mat4::identity();
		o(0, 0) = 2.0f / (right - left);
		o(0, 3) = -(right + left) / (right - left);
		o(1, 1) = 2.0f / (top - bottom);
		o(1, 3) = -(top + bottom) / (top - bottom);
		o(2, 2) = -2.0f / (far - near);
		o(2, 3) = -(far + near) / (far - near);
		return o;
	}

	Mat4 look_from_direction(const Vec3 &towards)
	{
		const Vec3 z = towards.length() > 0.0f ? towards.normalized() : Vec3(0.0f, 0.0f, 1.0f);
		// The world axis least aligned with z keeps the cross product well away from zero.
		int axis = 0;
		for (int i = 1; i < 3; ++i)
		{
			if (std::abs(z[i]) < std::abs(z[axis]))
			{
				axis = i;
			}
		}
		Vec3 hint;
		hint[axis] = 1.0f;
		// With z = (0, 0, 1) the first axis wins the tie, so x is (0, −1, 0) and y is (1, 0, 0).
		const Vec3 x = hint.cross(z).normalized();
		const Vec3 y = z.cross(x);
		Mat4 view = Mat4::identity();
		for (int column = 0; column < 3; ++column)
		{
			view(0, column) = x[column];
			view(1, column) = y[column];
			view(2, column) = z[column];
		}
		return view;
	}
}
