#include "loamwick/mesh/mesh_triangle_cache.hpp"

#include "loamwick/mesh/hardware_mesh.hpp"
#include "loamwick/mesh/memory_mesh.hpp"

#include <optional>

namespace loamwick
{
	namespace
	{
		/// Whether the two name the same object, or both none. A weak pointer keeps its control
		/// block, so no later object can be taken for the one it named.
		template <typename A, typename B>
		bool same_owner(const A &a, const B &b)
		{
			return !a.owner_before(b) && !b.owner_before(a);
		}

		template <typename Buffers, typename Index>
		std::vector<std::weak_ptr<const void>> weak_buffers(const Buffers &vertex_buffers,
			const Index &index_buffer)
		{
			std::vector<std::weak_ptr<const void>> result(vertex_buffers.begin(),
				vertex_buffers.end());
			result.emplace_back(index_buffer);
			return result;
		}

		/// Whether the mesh, if it is of that kind, still has the buffers it was read from;
		/// empty when it is of another kind. Compared in place: this runs for every candidate
		/// of every pick.
		template <typename Kind>
		std::optional<bool> has_buffers(const Mesh &mesh,
			const std::vector<std::weak_ptr<const void>> &read_from)
		{
			const auto *kind = dynamic_cast<const Kind *>(&mesh);
			if (kind == nullptr)
			{
				return std::nullopt;
			}
			const auto &vertex_buffers = kind->get_vertex_buffers();
			if (read_from.size() != vertex_buffers.size() + 1
				|| !same_owner(read_from.back(), kind->get_index_buffer()))
			{
				return false;
			}
			for (std::size_t i = 0; i < vertex_buffers.size(); ++i)
			{
				if (!same_owner(read_from[i], vertex_buffers[i]))
				{
					return false;
				}
			}
			return true;
		}
	}

	const MeshTriangles &MeshTriangleCache::get(const std::shared_ptr<Mesh> &mesh)
	{
		// A mesh that is not loaded has no buffers to compare with: it loads first.
		if (!mesh->is_loaded())
		{
			mesh->load();
		}
		const auto found = entries.find(mesh.get());
		if (found != entries.end() && holds_same_data(found->second, mesh))
		{
			return *found->second.triangles;
		}
		auto triangles = std::make_unique<MeshTriangles>(*mesh);
		Entry entry{mesh, get_buffers(*mesh), std::move(triangles)};
		if (found != entries.end())
		{
			found->second = std::move(entry);
			return *found->second.triangles;
		}
		// Reading a mesh costs far more than a look at every entry: copies of meshes that are
		// gone (a world that was replaced) go no later than the next world's first read.
		drop_expired();
		return *entries.emplace(mesh.get(), std::move(entry)).first->second.triangles;
	}

	std::size_t MeshTriangleCache::get_memory_size() const
	{
		std::size_t bytes = 0;
		for (const auto &entry : entries)
		{
			bytes += entry.second.triangles->get_memory_size();
		}
		return bytes;
	}

	std::vector<std::weak_ptr<const void>> MeshTriangleCache::get_buffers(const Mesh &mesh)
	{
		if (const auto *memory = dynamic_cast<const MemoryMesh *>(&mesh))
		{
			return weak_buffers(memory->get_vertex_buffers(), memory->get_index_buffer());
		}
		if (const auto *hardware = dynamic_cast<const HardwareMesh *>(&mesh))
		{
			return weak_buffers(hardware->get_vertex_buffers(), hardware->get_index_buffer());
		}
		return {};
	}

	bool MeshTriangleCache::holds_same_data(const Entry &entry, const std::shared_ptr<Mesh> &mesh)
	{
		// Another mesh may live at a freed mesh's address.
		if (!same_owner(entry.mesh, mesh))
		{
			return false;
		}
		if (const auto memory = has_buffers<MemoryMesh>(*mesh, entry.buffers))
		{
			return *memory;
		}
		return has_buffers<HardwareMesh>(*mesh, entry.buffers).value_or(false);
	}

	void MeshTriangleCache::drop_expired()
	{
		std::erase_if(entries, [](const auto &entry) { return entry.second.mesh.expired(); });
	}
}
