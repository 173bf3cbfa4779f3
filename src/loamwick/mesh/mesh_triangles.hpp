#pragma once

#include "loamwick/core/vec3.hpp"
#include "loamwick/spatial/axis_aligned_box.hpp"
#include "loamwick/spatial/ray.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace loamwick
{
	class Mesh;

	/// A copy of a mesh's triangles in its own coordinates, for geometry tests on the CPU: the
	/// positions and, per sub-mesh, the index triples of its range under a tree of boxes (a
	/// bounding volume hierarchy), so that a ray meets few of a large mesh's triangles. A
	/// hardware mesh keeps its data only in buffer objects, so they are read back once (which
	/// needs the mesh's OpenGL context current); a memory mesh is copied from its buffers.
	///
	/// A damaged mesh is read as far as it is sound: a sub-mesh range past the end of the index
	/// buffer is cut there, a triangle with an index beyond the vertices is left out, and the
	/// vertices are read only as far as the position's buffer holds them.
	class MeshTriangles
	{
	public:
		/// Three indices into `get_positions()`.
		using Triangle = std::array<std::uint32_t, 3>;
		/// An object transform: rows 0 to 2 of a row-major 4 × 4 matrix.
		using Transform = std::span<const float, 12>;

		/// The triangles of one sub-mesh: [first, first + count) of `get_triangles()`, with the
		/// box around the vertices they use (all zero without triangles) and the root of their
		/// box tree.
		struct Part
		{
			/// The first triangle.
			std::uint32_t first = 0;
			/// How many triangles.
			std::uint32_t count = 0;
			/// The box around the vertices the triangles use.
			AxisAlignedBox bounding_box;
			/// The index of the box tree's root in `get_nodes()`.
			std::uint32_t root = 0;
		};

		/// A box of the tree: a leaf holds triangles [first, first + count), an inner node
		/// the two children `first` and `count`.
		struct Node
		{
			/// The box around the vertices of every triangle below the node.
			AxisAlignedBox box;
			/// A leaf's first triangle, or an inner node's first child.
			std::uint32_t first = 0;
			/// A leaf's triangle count, or an inner node's second child.
			std::uint32_t count = 0;
			/// Whether the node holds triangles rather than children.
			bool leaf = true;
		};

		/// Triangles per leaf at most.
		static constexpr std::uint32_t leaf_size = 8;

		/// Loads the mesh first when it is not loaded, as drawing would.
		explicit MeshTriangles(Mesh &mesh);

		/// The nearest hit of the ray on the triangles under the transform, in [0, max_distance];
		/// infinity for a miss. The ray descends each part's box tree, nearer boxes first, the
		/// boxes and the triangles taken into world space by the transform.
		float nearest_hit(const Ray &ray, Transform transform, float max_distance) const;
		/// The same for the triangles of part i, every one of them tested: the same distances,
		/// without the tree.
		float nearest_hit_in_part(const Ray &ray, Transform transform, std::size_t i,
			float max_distance) const;

		/// The vertex positions in the mesh's coordinates.
		const std::vector<Vec3> &get_positions() const { return positions; }
		/// Every sound triangle, sub-mesh by sub-mesh, in the order of the box trees' leaves.
		const std::vector<Triangle> &get_triangles() const { return triangles; }
		/// One part per sub-mesh, in the mesh's order.
		const std::vector<Part> &get_parts() const { return parts; }
		/// The boxes of every part's tree.
		const std::vector<Node> &get_nodes() const { return nodes; }
		/// Bytes held on the heap.
		std::size_t get_memory_size() const;

	private:
		/// The node over triangles [first, first + count), which it may reorder.
		std::uint32_t build(std::uint32_t first, std::uint32_t count);
		AxisAlignedBox box_of(std::uint32_t first, std::uint32_t count) const;
		/// Where the transformed triangle k is hit, if it is hit within the limit.
		bool hit_triangle(const Ray &ray, Transform transform, std::uint32_t k, float limit,
			float &distance) const;

		std::vector<Vec3> positions;
		std::vector<Triangle> triangles;
		std::vector<Part> parts;
		std::vector<Node> nodes;
	};

	/// Row r of the transform applied to the point: the one formula for vertices and box
	/// corners, so that a vertex inside a box stays inside the box's transformed corners.
	Vec3 transform_point(MeshTriangles::Transform transform, const Vec3 &p);
	/// The box around the eight transformed corners.
	AxisAlignedBox transform_box(MeshTriangles::Transform transform, const AxisAlignedBox &box);
}
