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
	/// positions and, per sub-mesh, the index triples of its range. A hardware mesh keeps its
	/// data only in buffer objects, so they are read back once (which needs the mesh's OpenGL
	/// context current); a memory mesh is copied from its buffers.
	///
	/// A damaged mesh is read as far as it is sound: a sub-mesh range past the end of the index
	/// buffer is cut there, a triangle with an index beyond the vertices is left out, and the
	/// vertices are read only as far as the position's buffer holds them.
	class MeshTriangles
	{
	public:
		using Triangle = std::array<std::uint32_t, 3>;
		/// An object transform: rows 0 to 2 of a row-major 4 × 4 matrix.
		using Transform = std::span<const float, 12>;

		/// The triangles of one sub-mesh: [first, first + count) of `get_triangles()`, with the
		/// box around the vertices they use (all zero without triangles).
		struct Part
		{
			std::uint32_t first = 0;
			std::uint32_t count = 0;
			AxisAlignedBox bounding_box;
		};

		/// Loads the mesh first when it is not loaded, as drawing would.
		explicit MeshTriangles(Mesh &mesh);

		/// The nearest hit of the ray on the triangles under the transform, in [0, max_distance];
		/// infinity for a miss. Each part's box is tested first, so parts the ray cannot reach
		/// are skipped.
		float nearest_hit(const Ray &ray, Transform transform, float max_distance) const;
		/// The same for the triangles of part i alone, each of them tested.
		float nearest_hit_in_part(const Ray &ray, Transform transform, std::size_t i,
			float max_distance) const;

		const std::vector<Vec3> &get_positions() const { return positions; }
		const std::vector<Triangle> &get_triangles() const { return triangles; }
		const std::vector<Part> &get_parts() const { return parts; }
		/// Bytes held on the heap.
		std::size_t get_memory_size() const;

	private:
		std::vector<Vec3> positions;
		std::vector<Triangle> triangles;
		std::vector<Part> parts;
	};

	/// Row r of the transform applied to the point: the one formula for vertices and box
	/// corners, so that a vertex inside a box stays inside the box's transformed corners.
	Vec3 transform_point(MeshTriangles::Transform transform, const Vec3 &p);
	/// The box around the eight transformed corners.
	AxisAlignedBox transform_box(MeshTriangles::Transform transform, const AxisAlignedBox &box);
}
