#include "loamwick/scene/light_manager.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/image/material_surface.hpp"
#include "loamwick/spatial/abstract_rstar_tree.hpp"

#include <limits>

namespace loamwick
{
	namespace
	{
		constexpr std::uint16_t box_plane_mask = 63;
		constexpr int class_count = 8;

		/// The first nine lights of each class in the order they were found: enough to fill
		/// eight slots strongest class first and to see whether a ninth of the best class is left.
		class ClassBuckets
		{
		public:
			static constexpr int kept = static_cast<int>(LightManager::max_lights) + 1;

			/// The light must outlive the buckets (it is held by the manager's maps).
			void add(int light_class, const LightManager::LightPtr &light)
			{
				auto &bucket = buckets[light_class];
				if (bucket.count < kept)
				{
					bucket.lights[bucket.count] = &light;
				}
				++bucket.count;
			}

			/// Slots in class order; true when a ninth light has the class of the first.
			bool fill(LightManager::LightSlots &slots) const
			{
				std::size_t taken = 0;
				int first_class = -1;
				for (int c = class_count - 1; c >= 0; --c)
				{
					const auto &bucket = buckets[c];
					const int available = bucket.count < kept ? bucket.count : kept;
					for (int i = 0; i < available; ++i)
					{
						if (first_class < 0)
						{
							first_class = c;
						}
						if (taken == LightManager::max_lights)
						{
							return c == first_class;
						}
						slots[taken++] = *bucket.lights[i];
					}
				}
				return false;
			}

		private:
			struct Bucket
			{
				int count = 0;
				std::array<const LightManager::LightPtr *, kept> lights{};
			};
			std::array<Bucket, class_count> buckets;
		};
	}

	LightManager::LightManager() : light_index(AbstractRStarTree::create(1))
	{
	}

	LightManager::~LightManager() = default;

	LightManager::LightPtr LightManager::add_light()
	{
		auto light = std::make_shared<Light>(next_light_id++);
		lights.emplace(light->get_id(), light);
		light->update_bounding_sphere(thresholds[0]);
		index(light);
		return light;
	}

	LightManager::LightPtr LightManager::get_light(std::uint32_t id) const
	{
		const auto found = lights.find(id);
		if (found == lights.end())
		{
			throw item_not_found(format_message(L"Can`t find light %1%.", id), __FILE__,
				"loamwick::LightManager::get_light", __LINE__);
		}
		return found->second;
	}

	void LightManager::delete_light(std::uint32_t id)
	{
		const auto found = lights.find(id);
		if (found == lights.end())
		{
			throw item_not_found(format_message(L"Can`t find light %1%.", id), __FILE__,
				"loamwick::LightManager::delete_light", __LINE__);
		}
		unindex(*found->second);
		lights.erase(found);
	}

	bool LightManager::update()
	{
		bool any_changed = false;
		for (const auto &[id, light] : lights)
		{
			if (!light->is_changed())
			{
				continue;
			}
			any_changed = true;
			unindex(*light);
			const BoundingSphere indexed = light->bounding_sphere;
			light->update_bounding_sphere(thresholds[0]);
			try
			{
				index(light);
			}
			catch (...)
			{
				// A reach the tree refuses (a NaN radius) leaves the light indexed as before and
				// still marked changed.
				light->bounding_sphere = indexed;
				light->changed = true;
				index(light);
				throw;
			}
		}
		return any_changed;
	}

	void LightManager::clear()
	{
		next_light_id = 0;
		light_index->clear();
		lights.clear();
		global_lights.clear();
	}

	bool LightManager::is_global(const Light &light) const
	{
		return !(light.get_bounding_sphere().radius < max_radius);
	}

	void LightManager::index(const LightPtr &light)
	{
		if (is_global(*light))
		{
			global_lights[light->get_id()] = light;
			return;
		}
		light_index->add(light->get_bounding_sphere(), light->get_id());
	}

	void LightManager::unindex(const Light &light)
	{
		if (is_global(light))
		{
			global_lights.erase(light.get_id());
			return;
		}
		light_index->remove(light.get_bounding_sphere(), light.get_id());
	}

	Frustum LightManager::box_frustum(const AxisAlignedBox &box, Transform m)
	{
		// Each face as (n, d) with d = -n · p for a corner p on it: x ≤ max.x, x ≥ min.x, ...
		const std::array<Vec4, 6> faces{Vec4(-1.0f, 0.0f, 0.0f, box.max.x),
			Vec4(1.0f, 0.0f, 0.0f, -box.min.x), Vec4(0.0f, -1.0f, 0.0f, box.max.y),
			Vec4(0.0f, 1.0f, 0.0f, -box.min.y), Vec4(0.0f, 0.0f, -1.0f, box.max.z),
			Vec4(0.0f, 0.0f, 1.0f, -box.min.z)};
		const auto rotate = [&m](const Vec3 &v) {
			return Vec3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
				m[8] * v.x + m[9] * v.y + m[10] * v.z);
		};
		const Vec3 translation(m[3], m[7], m[11]);
		Frustum frustum;
		for (unsigned i = 0; i < faces.size(); ++i)
		{
			const Vec3 n = faces[i].xyz();
			const Vec3 on_plane = rotate(n * -faces[i].w) + translation;
			const Vec3 moved_n = rotate(n).normalized();
			frustum.set_plane(i, Vec4(moved_n, -moved_n.dot(on_plane)));
		}
		frustum.set_plane_mask(box_plane_mask);
		return frustum;
	}

	int LightManager::classify(const Vec3 &p, const Frustum &box, const Light::Radii &radii)
	{
		// Inside the box v is the distance to the nearest face; outside it is negative.
		float v = std::numeric_limits<float>::max();
		const std::uint16_t mask = box.get_plane_mask();
		for (unsigned i = 0; i < Frustum::max_planes; ++i)
		{
			if ((mask & (1u << i)) == 0)
			{
				continue;
			}
			const Vec4 &plane = box.get_plane(i);
			const float distance = plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
			if (distance < v)
			{
				v = distance;
			}
		}
		for (std::size_t j = 0; j < radii.size(); ++j)
		{
			if (v < -radii[j])
			{
				return static_cast<int>(j) - 1;
			}
		}
		return class_count - 1;
	}

	LightManager::LightSlots LightManager::select_lights(const AxisAlignedBox &box,
		Transform transform, const MaterialSurface &surface, std::uint32_t object_id)
	{
		const Frustum frustum = box_frustum(box, transform);
		candidate_ids.clear();
		light_index->intersect_frustum(frustum, candidate_ids);

		ClassBuckets classes;
		const auto consider = [&](const LightPtr &light) {
			if (!light->is_enabled())
			{
				return;
			}
			const int light_class = classify(light->get_position().xyz(), frustum,
				light->get_radii(thresholds, surface));
			if (light_class >= 0)
			{
				classes.add(light_class, light);
			}
		};
		for (const std::uint32_t id : candidate_ids)
		{
			const auto found = lights.find(id);
			if (found != lights.end())
			{
				consider(found->second);
			}
		}
		for (const auto &[id, light] : global_lights)
		{
			consider(light);
		}

		LightSlots slots;
		if (classes.fill(slots))
		{
			log_warning(LogCategoryType::light,
				format_message(L"Too many lights for object %1%.", object_id));
		}
		return slots;
	}
}
