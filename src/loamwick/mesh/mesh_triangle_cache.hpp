#pragma once

#include "loamwick/mesh/mesh_triangles.hpp"

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

namespace loamwick
{
	class Mesh;

	/// The triangles of the meshes asked for so far, each read once for as long as the mesh
	/// holds the same data. A mesh that was given new buffers (a reload, `set_data`) is read
	/// again; the copies of meshes that are gone are dropped when the next mesh is read. Holds
	/// no mesh alive.
	class MeshTriangleCache
	{
	public:
		/// The mesh's triangles, read now when the mesh is new to the cache or holds new data.
		/// Valid until the next call.
		const MeshTriangles &get(const std::shared_ptr<Mesh> &mesh);

		/// How many meshes have a copy.
		std::size_t get_mesh_count() const { return entries.size(); }
		/// The triangle copies' bytes on the heap.
		std::size_t get_memory_size() const;

	private:
		struct Entry
		{
			std::weak_ptr<Mesh> mesh;
			/// The buffers the copy was read from.
			std::vector<std::weak_ptr<const void>> buffers;
			std::unique_ptr<MeshTriangles> triangles;
		};

		static std::vector<std::weak_ptr<const void>> get_buffers(const Mesh &mesh);
		static bool holds_same_data(const Entry &entry, const std::shared_ptr<Mesh> &mesh);
		void drop_expired();

		std::unordered_map<const Mesh *, Entry> entries;
	};
}
