#include "loamwick/scene/shadow_view.hpp"

#include "loamwick/scene/camera_matrices.hpp"
#include "loamwick/scene/object.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace loamwick
{
	namespace
	{
		/// The light-space bounds of boxes, grown one box at a time.
		struct Bounds
		{
			Vec3 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
				std::numeric_limits<float>::max()};
			Vec3 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
				-std::numeric_limits<float>::max()};

			bool is_empty() const { return min.x > max.x; }

			void add(const Mat4 &view, const AxisAlignedBox &box)
			{
				for (int corner = 0; corner < 8; ++corner)
				{
					const Vec3 point((corner & 1) != 0 ? box.max.x : box.min.x,
						(corner & 2) != 0 ? box.max.y : box.min.y,
						(corner & 4) != 0 ? box.max.z : box.min.z);
					const Vec3 seen = view.transform_point(point);
					min = loamwick::min(min, seen);
					max = loamwick::max(max, seen);
				}
			}
		};

		/// The side of the square map: at least `extent` (and a unit), rounded up to the next
		/// eighth of the power of two below it.
		float snapped_side(float extent)
		{
			const float side = std::max(extent, 1.0f);
			const float step = std::exp2(std::floor(std::log2(side))) / 8.0f;
			return std::ceil(side / step) * step;
		}

		float snapped_centre(float centre, float texel)
		{
			return std::round(centre / texel) * texel;
		}
	}

	ShadowView fit_sun_view(const Vec4 &sun_position,
		const std::vector<std::shared_ptr<Object>> &receivers, const AxisAlignedBox &world,
		std::uint32_t width, std::uint32_t height)
	{
		const Mat4 view = look_from_direction(sun_position.xyz());
		Bounds seen;
		for (const auto &object : receivers)
		{
			if (object->get_bounding_box().is_valid())
			{
				seen.add(view, object->get_bounding_box());
			}
		}
		Bounds whole;
		whole.add(view, world);
		if (seen.is_empty())
		{
			seen = whole;
		}

		const float side =
			snapped_side(std::max(seen.max.x - seen.min.x, seen.max.y - seen.min.y) * 1.02f);
		const float centre_x = snapped_centre((seen.min.x + seen.max.x) * 0.5f,
			side / static_cast<float>(std::max(width, 1u)));
		const float centre_y = snapped_centre((seen.min.y + seen.max.y) * 0.5f,
			side / static_cast<float>(std::max(height, 1u)));
		// Eye-space z grows towards the sun; a margin keeps the nearest caster and the farthest
		// receiver off the clipping planes.
		const float nearest = std::max(seen.max.z, whole.max.z);
		const float farthest = seen.min.z;
		const float margin = std::max((nearest - farthest) * 0.01f, 0.5f);
		const float half = side * 0.5f;
		return {orthographic_matrix(centre_x - half, centre_x + half, centre_y - half,
					centre_y + half, -(nearest + margin), -(farthest - margin)),
			view};
	}
}
