#pragma once

#include "loamwick/core/mat4.hpp"
#include "loamwick/spatial/frustum.hpp"

namespace loamwick
{
	/// The six clip planes of a projection · view matrix (right, left, top, bottom, far, near),
	/// each scaled to a unit normal, all six in the plane mask.
	Frustum frustum_from_matrix(const Mat4 &matrix);
}
