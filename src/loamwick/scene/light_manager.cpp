#include "loamwick/scene/light_manager.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/image/material_surface.hpp"
#include "loamwick/scene/light_box_planes.hpp"
#include "loamwick/scene/object.hpp"
#include "loamwick/spatial/abstract_rstar_tree.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace loamwick
{
	namespace
	{
		constexpr int class_count = 8;
		/// The spread on x and y up to which a box counts as not turned about z.
		constexpr float upright_spread = 1.001f;
	}

	/// The first nine lights in selection order, highest class first and lights of one class in
	/// the order they were found: enough for eight slots and to see whether a ninth of the best
	/// class is left over. A light that falls behind the ninth can never come back before it.
	class LightManager::Ranking
	{
	public:
		static constexpr unsigned kept = static_cast<unsigned>(max_lights) + 1;

		void add(int light_class, const Record &record)
		{
			unsigned at = count;
			while (at > 0 && classes[at - 1] < light_class)
			{
				--at;
			}
			if (at == kept)
			{
				return;
			}
			const unsigned last = count < kept ? count : kept - 1;
			for (unsigned i = last; i > at; --i)
			{
				classes[i] = classes[i - 1];
				records[i] = records[i - 1];
			}
			classes[at] = light_class;
			records[at] = &record;
			count = count < kept ? count + 1 : kept;
		}

		/// Assigns only the slots whose light differs.
		void fill(LightSlots &slots) const
		{
			for (unsigned i = 0; i < max_lights; ++i)
			{
				const Record *record = i < count ? records[i] : nullptr;
				const Light *chosen = record ? record->light.get() : nullptr;
				if (slots[i].get() == chosen)
				{
					continue;
				}
				if (record)
				{
					slots[i] = record->light;
				}
				else
				{
					slots[i].reset();
				}
			}
		}

		bool too_many() const { return count == kept && classes[kept - 1] == classes[0]; }

	private:
		unsigned count = 0;
		int classes[kept];
		const Record *records[kept];
	};

	LightManager::LightManager() : light_index(AbstractRStarTree::create(1))
	{
	}

	LightManager::~LightManager() = default;

	LightManager::LightPtr LightManager::add_light()
	{
		auto light = std::make_shared<Light>(next_light_id++);
		light->switch_counter = switches;
		lights.emplace(light->get_id(), light);
		if (records.size() <= light->get_id())
		{
			records.resize(static_cast<std::size_t>(light->get_id()) + 1);
		}
		records[light->get_id()] = Record();
		records[light->get_id()].light = light;
		light->update_bounding_sphere(thresholds[0]);
		index(light);
		return light;
	}

	LightManager::LightPtr LightManager::get_light(std::uint32_t id) const
	{
		const auto found = lights.find(id);
		if (found == lights.end())
		{
			throw item_not_found(format_message(L"Can`t find light %1%.", id));
		}
		return found->second;
	}

	void LightManager::delete_light(std::uint32_t id)
	{
		const auto found = lights.find(id);
		if (found == lights.end())
		{
			throw item_not_found(format_message(L"Can`t find light %1%.", id));
		}
		unindex(*found->second);
		lights.erase(found);
		records[id] = Record();
	}

	bool LightManager::update()
	{
		std::vector<const LightPtr *> changed;
		for (const auto &entry : lights)
		{
			if (entry.second->is_changed())
			{
				changed.push_back(&entry.second);
			}
		}
		// The sphere tree's shape depends on the order of insertion: lights that arrive next to
		// their neighbours keep its nodes small. In the order of the hash map the nodes of a
		// large map's lights came to span much of the map, and every query met hundreds of them.
		sort_along_curve(changed);
		for (const LightPtr *entry : changed)
		{
			const LightPtr &light = *entry;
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
		const bool switched = updated_switches != *switches;
		updated_switches = *switches;
		return !changed.empty() || switched;
	}

	void LightManager::sort_along_curve(std::vector<const LightPtr *> &changed)
	{
		if (changed.size() < 2)
		{
			return;
		}
		// The positions the lights are indexed at next, spread over 21 bits per axis across
		// their bounding box and interleaved (a Morton curve); ties in id order.
		constexpr float largest = std::numeric_limits<float>::max();
		Vec3 lowest(largest, largest, largest);
		Vec3 highest(-largest, -largest, -largest);
		for (const LightPtr *light : changed)
		{
			const Vec3 p = (*light)->get_position().xyz();
			for (int axis = 0; axis < 3; ++axis)
			{
				if (std::isfinite(p[axis]))
				{
					lowest[axis] = std::min(lowest[axis], p[axis]);
					highest[axis] = std::max(highest[axis], p[axis]);
				}
			}
		}
		constexpr std::uint32_t steps = (1u << 21) - 1;
		const auto spread = [](std::uint64_t v) {
			v &= 0x1fffff;
			v = (v | v << 32) & 0x1f00000000ffffULL;
			v = (v | v << 16) & 0x1f0000ff0000ffULL;
			v = (v | v << 8) & 0x100f00f00f00f00fULL;
			v = (v | v << 4) & 0x10c30c30c30c30c3ULL;
			v = (v | v << 2) & 0x1249249249249249ULL;
			return v;
		};
		std::vector<std::pair<std::uint64_t, const LightPtr *>> keyed;
		keyed.reserve(changed.size());
		for (const LightPtr *light : changed)
		{
			const Vec3 p = (*light)->get_position().xyz();
			std::uint64_t key = 0;
			for (int axis = 0; axis < 3; ++axis)
			{
				const double extent = static_cast<double>(highest[axis]) - lowest[axis];
				const double at = std::isfinite(p[axis]) && extent > 0.0
					? (static_cast<double>(p[axis]) - lowest[axis]) / extent * steps
					: 0.0;
				key |= spread(static_cast<std::uint64_t>(std::clamp(at, 0.0, double{steps})))
					<< axis;
			}
			keyed.emplace_back(key, light);
		}
		std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
			return a.first != b.first ? a.first < b.first
									  : (*a.second)->get_id() < (*b.second)->get_id();
		});
		for (std::size_t i = 0; i < keyed.size(); ++i)
		{
			changed[i] = keyed[i].second;
		}
	}

	void LightManager::clear()
	{
		next_light_id = 0;
		light_index->clear();
		lights.clear();
		global_lights.clear();
		records.clear();
		counts_stale = true;
		// No light is left to have lit anything.
		updated_switches = *switches;
	}

	bool LightManager::is_global(const Light &light) const
	{
		return !(light.get_bounding_sphere().radius < max_radius);
	}

	void LightManager::index(const LightPtr &light)
	{
		counts_stale = true;
		Record &record = records[light->get_id()];
		if (is_global(*light))
		{
			global_lights[light->get_id()] = light;
			record.in_tree = false;
			return;
		}
		light_index->add(light->get_bounding_sphere(), light->get_id());
		record.in_tree = true;
	}

	void LightManager::unindex(const Light &light)
	{
		counts_stale = true;
		records[light.get_id()].in_tree = false;
		if (is_global(light))
		{
			global_lights.erase(light.get_id());
			return;
		}
		light_index->remove(light.get_bounding_sphere(), light.get_id());
	}

	Frustum LightManager::box_frustum(const AxisAlignedBox &box, Transform transform)
	{
		Frustum frustum;
		LightBoxPlanes(box, transform).store(frustum);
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

	void LightManager::count_switched_on()
	{
		if (!counts_stale && counted_switches == *switches)
		{
			return;
		}
		tree_light_on = false;
		global_light_on = false;
		for (const Record &record : records)
		{
			if (record.light && record.light->is_enabled())
			{
				(record.in_tree ? tree_light_on : global_light_on) = true;
			}
		}
		counted_switches = *switches;
		counts_stale = false;
		grid_stale = true;
	}

	void LightManager::build_grid()
	{
		grid_stale = false;
		// A frustum without planes takes in the whole tree, in the order every query keeps.
		std::vector<std::uint32_t> ids;
		light_index->intersect_frustum(Frustum(), ids);
		std::vector<LightGrid::Light> on;
		for (const std::uint32_t id : ids)
		{
			const Record *record = find_record(id);
			if (record != nullptr && record->in_tree && record->light->is_enabled())
			{
				const BoundingSphere &sphere = record->light->get_bounding_sphere();
				on.push_back({sphere.center, sphere.radius, id});
			}
		}
		upright_grid.build(on, upright_spread);
		any_grid.build(on, 1.7320508f * 1.001f);
	}

	bool LightManager::find_in_grid(const AxisAlignedBox &box, Transform transform,
		const LightBoxPlanes &planes)
	{
		if (grid_stale)
		{
			build_grid();
		}
		// The faces 0, 2 and 4 point along the box's three axes; the grid's bound holds for
		// perpendicular unit normals, which a rigid or uniformly scaled transform gives.
		const auto normal = [&planes](unsigned i) { return Vec3(planes.a[i], planes.b[i], planes.c[i]); };
		const Vec3 u[3] = {normal(0), normal(2), normal(4)};
		for (unsigned i = 0; i < 3; ++i)
		{
			if (!(std::abs(u[i].dot(u[i]) - 1.0f) <= 1e-3f) ||
				!(std::abs(u[i].dot(u[(i + 1) % 3])) <= 1e-3f))
			{
				return false;
			}
		}
		Vec3 spread;
		for (int axis = 0; axis < 3; ++axis)
		{
			spread[axis] = std::abs(u[0][axis]) + std::abs(u[1][axis]) + std::abs(u[2][axis]);
		}
		grid_ids.clear();
		const AxisAlignedBox world_box = Object::transform_box(box, transform);
		LightGrid &grid = spread.x <= upright_spread && spread.y <= upright_spread ? upright_grid
																				   : any_grid;
		if (!grid.find(world_box, spread, grid_ids))
		{
			return false;
		}
		// What the tree's own test of a sphere against the box's faces keeps, in its arithmetic.
		for (const std::uint32_t id : grid_ids)
		{
			const BoundingSphere &sphere = records[id].light->get_bounding_sphere();
			const Vec3 &p = sphere.center;
			bool outside = false;
			for (unsigned i = 0; i < LightBoxPlanes::face_count && !outside; ++i)
			{
				const float distance = planes.a[i] * p.x + planes.b[i] * p.y + planes.c[i] * p.z + planes.d[i];
				outside = distance < -sphere.radius;
			}
			if (!outside)
			{
				candidate_ids.push_back(id);
			}
		}
		return true;
	}

	LightManager::Record *LightManager::find_record(std::uint32_t id)
	{
		if (id >= records.size() || !records[id].light)
		{
			return nullptr;
		}
		return &records[id];
	}

	const Light::Radii &LightManager::get_radii(Record &record, float intensity)
	{
		const auto bits = std::bit_cast<std::uint32_t>(intensity);
		const std::uint64_t revision = record.light->get_revision();
		for (const CachedRadii &cached : record.cached)
		{
			if (cached.valid && cached.intensity_bits == bits && cached.revision == revision)
			{
				return cached.radii;
			}
		}
		CachedRadii &cached = record.cached[record.next_cached];
		record.next_cached = static_cast<std::uint8_t>((record.next_cached + 1) % record.cached.size());
		cached.radii = record.light->get_radii(thresholds, intensity);
		cached.valid = true;
		cached.intensity_bits = bits;
		cached.revision = revision;
		return cached.radii;
	}

	void LightManager::consider(Record &record, const LightBoxPlanes &planes,
		const MaterialSurface &surface, Ranking &ranking)
	{
		const Light &light = *record.light;
		if (!light.is_enabled())
		{
			return;
		}
		const int light_class =
			planes.classify(light.get_position().xyz(), get_radii(record, light.get_intensity(surface)));
		if (light_class >= 0)
		{
			ranking.add(light_class, record);
		}
	}

	LightManager::LightSlots LightManager::select_lights(const AxisAlignedBox &box,
		Transform transform, const MaterialSurface &surface, std::uint32_t object_id)
	{
		LightSlots slots;
		select_lights(box, transform, surface, object_id, slots);
		return slots;
	}

	void LightManager::select_lights(const AxisAlignedBox &box, Transform transform,
		const MaterialSurface &surface, std::uint32_t object_id, LightSlots &slots)
	{
		count_switched_on();
		Ranking ranking;
		if (tree_light_on || global_light_on)
		{
			const LightBoxPlanes planes(box, transform);
			if (tree_light_on)
			{
				planes.store(query_frustum);
				candidate_ids.clear();
				if (!find_in_grid(box, transform, planes))
				{
					light_index->intersect_frustum(query_frustum, candidate_ids);
				}
				for (const std::uint32_t id : candidate_ids)
				{
					if (Record *record = find_record(id))
					{
						consider(*record, planes, surface, ranking);
					}
				}
			}
			if (global_light_on)
			{
				for (const auto &[id, light] : global_lights)
				{
					if (Record *record = find_record(id))
					{
						consider(*record, planes, surface, ranking);
					}
				}
			}
		}
		ranking.fill(slots);
		if (ranking.too_many())
		{
			log_warning(LogCategoryType::light,
				format_message(L"Too many lights for object %1%.", object_id));
		}
	}
}
