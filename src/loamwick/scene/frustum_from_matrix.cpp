/*
 * Derives clip planes from matrix rows: a point is inside when −w ≤ r ≤ w, so both w − r and w + r
 * are non-negative there.
 */
#include "loamwick/scene/frustum_from_matrix.hpp"

namespace loamwick
{
	Frustum frustum_from_matrix(const Mat4 &matrix)
	{
		const Vec4 w = matrix.row(3);
		Frustum frustum;
		for (int axis = 0; axis < 3; ++axis)
		{
			const Vec4 r = matrix.row(axis);
			const Vec4 planes[2] = {w - r, w + r};
			for (int side = 0; side < 2; ++side)
			{
				const Vec4 &plane = planes[side];
				const float length = plane.xyz().length();
				frustum.set_plane(static_cast<unsigned>(axis * 2 + side), plane * (1.0f / length));
			}
		}
		// 63 is binary 111111, one bit for each of the six planes.
		frustum.set_plane_mask(63);
		return frustum;
	}
}
