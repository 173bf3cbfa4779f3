#pragma once

#include "loamwick/scene/light.hpp"
#include "loamwick/scene/light_grid.hpp"
#include "loamwick/spatial/axis_aligned_box.hpp"
#include "loamwick/spatial/frustum.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace loamwick
{
	class AbstractRStarTree;
	class MaterialSurface;
	struct LightBoxPlanes;

	/// Owns every light of a scene. Lights of finite reach are kept in a sphere tree, the others
	/// (directional lights, lights without distance attenuation) in a global set that every
	/// query considers. Each sub-mesh asks for its own eight lights, strongest class first.
	class LightManager
	{
	public:
		/// Lights a sub-mesh is drawn with at most.
		static constexpr std::size_t max_lights = 8;
		/// A shared light of the manager.
		using LightPtr = std::shared_ptr<Light>;
		/// The lights of one sub-mesh, strongest first; empty slots at the end.
		using LightSlots = std::array<LightPtr, max_lights>;
		/// Rows 0 to 2 of a row-major 4 × 4 matrix.
		using Transform = std::span<const float, 12>;

		LightManager();
		~LightManager();
		LightManager(const LightManager &) = delete;
		LightManager &operator=(const LightManager &) = delete;

		/// A light with default values, switched off, indexed at once with those values.
		LightPtr add_light();
		/// The light of the id; an unknown id fails with item_not_found.
		LightPtr get_light(std::uint32_t id) const;
		/// Drops the light of the id from the index and the manager; an unknown id fails with
		/// item_not_found.
		void delete_light(std::uint32_t id);
		/// Re-indexes every changed light. True when there was one, or when a light was switched
		/// off since the last update: what it lit must choose again, or it keeps shining there.
		bool update();
		/// Drops every light; ids start at 0 again.
		void clear();

		/// The up to eight lights for a sub-mesh: its box in mesh coordinates, the object's
		/// transform (rows 0 to 2 of a rigid or uniformly scaled matrix), the sub-mesh
		/// material's surface, and the object id for the warning about too many lights.
		LightSlots select_lights(const AxisAlignedBox &box, Transform transform,
			const MaterialSurface &surface, std::uint32_t object_id);
		/// The same into slots held elsewhere (a light buffer's): a slot is assigned only when
		/// its light changes.
		void select_lights(const AxisAlignedBox &box, Transform transform,
			const MaterialSurface &surface, std::uint32_t object_id, LightSlots &slots);

		/// Every light by its id.
		const std::unordered_map<std::uint32_t, LightPtr> &get_lights() const { return lights; }
		/// The lights of unbounded reach, which every sub-mesh considers, by their id.
		const std::unordered_map<std::uint32_t, LightPtr> &get_global_lights() const
		{
			return global_lights;
		}
		/// The sphere tree of the lights of finite reach.
		const AbstractRStarTree &get_light_index() const { return *light_index; }
		/// The eight intensity thresholds, weakest first.
		const Light::Radii &get_thresholds() const { return thresholds; }
		/// Lights that reach this far or farther go to the global set instead of the tree.
		float get_max_radius() const { return max_radius; }

		/// The six faces of the box, pointing inwards, moved by the transform (plane mask 63).
		static Frustum box_frustum(const AxisAlignedBox &box, Transform transform);
		/// -1 when the light does not reach the box even at the weakest threshold, up to 7 when
		/// it reaches it with at least the strongest.
		static int classify(const Vec3 &position, const Frustum &box, const Light::Radii &radii);

	private:
		/// Radii of a light for one surface intensity, valid while the light's revision stays.
		struct CachedRadii
		{
			bool valid = false;
			std::uint32_t intensity_bits = 0;
			std::uint64_t revision = 0;
			Light::Radii radii{};
		};

		/// What selection needs of a light, found by its id without hashing.
		struct Record
		{
			LightPtr light;
			/// In `light_index` rather than in `global_lights`.
			bool in_tree = false;
			std::uint8_t next_cached = 0;
			/// Sub-meshes of one object usually see a light through one or two surfaces.
			std::array<CachedRadii, 2> cached;
		};

		class Ranking;

		void index(const LightPtr &light);
		void unindex(const Light &light);
		/// Orders lights along a curve through their positions.
		static void sort_along_curve(std::vector<const LightPtr *> &changed);
		bool is_global(const Light &light) const;
		Record *find_record(std::uint32_t id);
		const Light::Radii &get_radii(Record &record, float intensity);
		void consider(Record &record, const LightBoxPlanes &planes, const MaterialSurface &surface,
			Ranking &ranking);
		/// Brings `tree_light_on` and `global_light_on` up to date.
		void count_switched_on();
		/// The candidates of the tree for the box's planes, in the tree's order, found through
		/// the grid; false when the grid cannot answer for this box.
		bool find_in_grid(const AxisAlignedBox &box, Transform transform,
			const LightBoxPlanes &planes);
		/// Enters the tree's lights that are on into the grid, in the tree's order.
		void build_grid();

		std::shared_ptr<AbstractRStarTree> light_index;
		std::unordered_map<std::uint32_t, LightPtr> lights;
		/// Keyed by the light id.
		std::unordered_map<std::uint32_t, LightPtr> global_lights;
		Light::Radii thresholds{0.00390625f, 0.01f, 0.025f, 0.05f, 0.1f, 0.15f, 0.25f, 0.5f};
		float max_radius = 1e7f;
		std::uint32_t next_light_id = 0;

		/// Entry i for the light of id i; empty where the light was deleted.
		std::vector<Record> records;
		/// Counted up by every light of this manager when it is switched on or off.
		std::shared_ptr<std::uint64_t> switches = std::make_shared<std::uint64_t>(0);
		/// The switch count as the last `update` saw it.
		std::uint64_t updated_switches = 0;
		/// The switch count and the index as `tree_light_on` and `global_light_on` saw them.
		std::uint64_t counted_switches = 0;
		bool counts_stale = true;
		/// Some light of the tree, or of the global set, is on: when none is, the index query
		/// can only find lights that selection skips.
		bool tree_light_on = false;
		bool global_light_on = false;
		/// Reused by every selection, so that choosing lights allocates nothing once warm.
		std::vector<std::uint32_t> candidate_ids;
		Frustum query_frustum;
		/// The tree's lights that are on, as `count_switched_on` last counted them; built when
		/// first asked.
		/// One for boxes that are not turned about z (tiles, most objects) and one for any box.
		LightGrid upright_grid;
		LightGrid any_grid;
		bool grid_stale = true;
		std::vector<std::uint32_t> grid_ids;
	};
}
