#pragma once

#include "loamwick/spatial/axis_aligned_box.hpp"
#include "loamwick/spatial/bounding_sphere.hpp"
#include "loamwick/spatial/frustum.hpp"
#include "loamwick/spatial/ray.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace loamwick
{
	/// A dynamic R*-tree of caller-chosen 32-bit ids, each stored with a box or a sphere. A
	/// volume of the other kind is converted to the stored kind on entry, so a sphere query on a
	/// box tree is answered with the sphere's box. Queries append to the caller's vector and
	/// never clear it. Frustum queries update per-entry plane caches: every operation writes.
	class AbstractRStarTree
	{
	public:
		/// What a ray query asks about an element whose volume the ray meets, given its id and
		/// the distance at which the ray enters that volume: the distance at which the ray meets
		/// the element itself, or infinity when it misses it.
		using RayElementTest = std::function<float(std::uint32_t id, float entry_distance)>;

		/// 0: a tree of boxes (scene objects), 1: a tree of spheres (lights).
		static std::shared_ptr<AbstractRStarTree> create(unsigned type);

		AbstractRStarTree() = default;
		AbstractRStarTree(const AbstractRStarTree &) = delete;
		AbstractRStarTree &operator=(const AbstractRStarTree &) = delete;
		virtual ~AbstractRStarTree();

		virtual float get_split_distribution_factor() const = 0;
		virtual void set_split_distribution_factor(float factor) = 0;
		virtual float get_reinsert_factor() const = 0;
		virtual void set_reinsert_factor(float factor) = 0;
		virtual float get_fill_factor() const = 0;
		virtual void set_fill_factor(float factor) = 0;

		virtual void add(const BoundingSphere &sphere, std::uint32_t id) = 0;
		virtual void add(const AxisAlignedBox &box, std::uint32_t id) = 0;
		/// The volume must lie inside the one stored for the id (normally it is that volume):
		/// only subtrees that enclose it are searched.
		virtual void remove(const BoundingSphere &sphere, std::uint32_t id) = 0;
		virtual void remove(const AxisAlignedBox &box, std::uint32_t id) = 0;

		/// Appends every element not wholly outside one of the frustum's masked planes.
		virtual void intersect_frustum(const Frustum &frustum, std::vector<std::uint32_t> &ids) = 0;
		virtual void intersect(const BoundingSphere &sphere, std::vector<std::uint32_t> &ids) = 0;
		virtual void intersect(const AxisAlignedBox &box, std::vector<std::uint32_t> &ids) = 0;

		virtual void clear() = 0;
		virtual unsigned get_type() const = 0;
		virtual unsigned get_node_capacity() const = 0;
		virtual unsigned get_leaf_capacity() const = 0;
		virtual bool empty() const = 0;
		/// All zero when the tree is empty.
		virtual AxisAlignedBox get_bounding_box() const = 0;
		virtual BoundingSphere get_bounding_sphere() const = 0;
		/// Throws internal_error at the first broken invariant.
		virtual void check_tree() const = 0;

		/// Offers the elements whose volume the ray meets within max_distance to the test,
		/// nearest volume first, and stops once the nearest hit the test reported lies before
		/// every volume not yet offered (volumes only just behind it, within rounding, are still
		/// offered). Returns the distance of that hit, infinity when the test reported none.
		/// The test must not use the tree. max_distance may be infinite.
		virtual float intersect_ray(const Ray &ray, float max_distance,
			const RayElementTest &test) = 0;
		/// Appends every element whose volume the ray meets within max_distance.
		virtual void intersect(const Ray &ray, float max_distance,
			std::vector<std::uint32_t> &ids) = 0;
	};
}
