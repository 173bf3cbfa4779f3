#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/mesh/mesh.hpp"
#include "loamwick/mesh/mesh_triangle_cache.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/spatial/abstract_rstar_tree.hpp"
#include "loamwick/spatial/ray.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace loamwick
{
	namespace
	{
		/// Tiles lie 3 units apart along world x and y.
		constexpr double tile_size = 3.0;

		std::int32_t tile_of(float coordinate)
		{
			// In double: a float just below a tile border divided in float can round onto it.
			const double tile = std::floor(static_cast<double>(coordinate) / tile_size);
			return static_cast<std::int32_t>(
				std::clamp(tile, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
					static_cast<double>(std::numeric_limits<std::int32_t>::max())));
		}

		Vec3 unproject(const Mat4 &inverse, float x, float y, float z)
		{
			const Vec4 p = inverse * Vec4(x, y, z, 1.0f);
			return p.xyz() / p.w;
		}

		/// The nearest of the visible objects hit, by distance and then by id, so that two
		/// objects hit at the same distance (tiles meeting at an edge) always give the same one.
		std::optional<PickResult> find_nearest(const Scene &scene,
			std::shared_ptr<MeshTriangleCache> &triangles, const Ray &ray, float max_distance)
		{
			if (!triangles)
			{
				triangles = std::make_shared<MeshTriangleCache>();
			}
			MeshTriangleCache &cache = *triangles;
			const Scene::Objects &objects = scene.get_objects();
			const float infinity = std::numeric_limits<float>::infinity();
			ObjectSharedPtr nearest;
			float nearest_distance = infinity;
			const auto test = [&](std::uint32_t id, float) {
				const auto found = objects.find(id);
				if (found == objects.end() || !found->second->is_visible()
					|| !found->second->get_mesh())
				{
					return infinity;
				}
				const Object &object = *found->second;
				// Hits tied with the nearest (within rounding) are still looked at for the id rule.
				const float limit = std::min(max_distance,
					nearest_distance + nearest_distance * ray_distance_slack);
				const float distance = cache.get(object.get_mesh())
										   .nearest_hit(ray, object.get_transform(), limit);
				if (distance < nearest_distance
					|| (nearest && distance == nearest_distance && id < nearest->get_id()))
				{
					nearest = found->second;
					nearest_distance = distance;
				}
				return distance;
			};
			scene.get_object_index().intersect_ray(ray, max_distance, test);
			if (!nearest)
			{
				return std::nullopt;
			}
			PickResult result;
			result.object = nearest;
			result.point = ray.at(nearest_distance);
			result.tile_x = tile_of(result.point.x);
			result.tile_y = tile_of(result.point.y);
			result.distance = nearest_distance;
			return result;
		}
	}

	std::optional<PickResult> Scene::pick(int x, int y) const
	{
		if (x < 0 || y < 0 || x >= viewport_width || y >= viewport_height)
		{
			return std::nullopt;
		}
		const Mat4 inverse = (projection * view).inverse();
		const float ndc_x = 2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(viewport_width) - 1.0f;
		// Window rows count down from the top, normalised coordinates up from the bottom.
		const float ndc_y = 1.0f - 2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(viewport_height);
		const Vec3 near = unproject(inverse, ndc_x, ndc_y, -1.0f);
		const Vec3 far = unproject(inverse, ndc_x, ndc_y, 1.0f);
		const float length = (far - near).length();
		const Ray ray(near, (far - near) / length);
		// A singular camera gives no ray through the pixel.
		if (!ray.is_valid() || !std::isfinite(length))
		{
			return std::nullopt;
		}
		return find_nearest(*this, pick_triangles, ray, length);
	}

	std::optional<PickResult> Scene::pick_ray(const Vec3 &origin, const Vec3 &direction) const
	{
		const Ray ray(origin, direction);
		if (!ray.is_valid())
		{
			throw invalid_parameter(format_message(L"Invalid ray %1%.", ray));
		}
		return find_nearest(*this, pick_triangles, ray, std::numeric_limits<float>::infinity());
	}
}
