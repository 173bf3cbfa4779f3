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

		/// The share of a node's entries that each group of a split holds at least (default 0.4).
		virtual float get_split_distribution_factor() const = 0;
		/// Sets the split distribution factor; a value outside 0 to 1 fails with invalid_parameter.
		virtual void set_split_distribution_factor(float factor) = 0;
		/// The share of a full node's entries that forced reinsertion moves out (default 0.3).
		virtual float get_reinsert_factor() const = 0;
		/// Sets the reinsert factor; a value outside 0 to 1 fails with invalid_parameter.
		virtual void set_reinsert_factor(float factor) = 0;
		/// The share of a node's entries below which a removal dissolves the node (default 0.5).
		virtual float get_fill_factor() const = 0;
		/// Sets the fill factor; a value outside 0 to 1 fails with invalid_parameter.
		virtual void set_fill_factor(float factor) = 0;

		/// Inserts an element with a sphere (a box tree stores the box around it); an invalid
		/// sphere fails.
		virtual void add(const BoundingSphere &sphere, std::uint32_t id) = 0;
		/// Inserts an element with a box (a sphere tree stores the sphere around it); an invalid
		/// box fails.
		virtual void add(const AxisAlignedBox &box, std::uint32_t id) = 0;
		/// The volume must lie inside the one stored for the id (normally it is that volume):
		/// only subtrees that enclose it are searched.
		virtual void remove(const BoundingSphere &sphere, std::uint32_t id) = 0;
		/// The same for an element stored with a box.
		virtual void remove(const AxisAlignedBox &box, std::uint32_t id) = 0;

		/// Appends every element not wholly outside one of the frustum's masked planes.
		virtual void intersect_frustum(const Frustum &frustum, std::vector<std::uint32_t> &ids) = 0;
		/// Appends every element whose volume meets the sphere.
		virtual void intersect(const BoundingSphere &sphere, std::vector<std::uint32_t> &ids) = 0;
		/// Appends every element whose volume meets the box.
		virtual void intersect(const AxisAlignedBox &box, std::vector<std::uint32_t> &ids) = 0;

		/// Drops every element: the root is an empty leaf again.
		virtual void clear() = 0;
		/// 0 for a tree of boxes, 1 for a tree of spheres.
		virtual unsigned get_type() const = 0;
		/// Entries an inner node holds at most.
		virtual unsigned get_node_capacity() const = 0;
		/// Entries a leaf holds at most.
		virtual unsigned get_leaf_capacity() const = 0;
		/// Whether the tree holds no element.
		virtual bool empty() const = 0;
		/// All zero when the tree is empty.
		virtual AxisAlignedBox get_bounding_box() const = 0;
		/// The merge of the root's entries as a sphere; all zero when the tree is empty.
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
