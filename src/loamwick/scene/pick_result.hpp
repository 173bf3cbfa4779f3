#pragma once

#include "loamwick/core/vec3.hpp"
#include "loamwick/scene/object.hpp"

#include <cstdint>

namespace loamwick
{
	/// What a pick hit. A map places tile (x, y) over the square 3x ≤ world x < 3x + 3 and
	/// 3y ≤ world y < 3y + 3 (z is up), so the tile under a point is its world x and y divided by
	/// 3 and rounded down, whatever object the point lies on; points beyond the range of 32-bit
	/// tile numbers give the nearest number in range.
	struct PickResult
	{
		/// The nearest object whose triangles the ray hits.
		ObjectSharedPtr object;
		/// The hit point in world space.
		Vec3 point;
		/// The column of the tile under the hit point.
		std::int32_t tile_x = 0;
		/// The row of the tile under the hit point.
		std::int32_t tile_y = 0;
		/// Along the ray, in units of the direction's length.
		float distance = 0.0f;
	};
}
