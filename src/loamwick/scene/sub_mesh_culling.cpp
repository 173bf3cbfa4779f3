/*
 * Tests the parts of merged meshes against a frustum once per object list and keeps the answers as
 * one flat run of byte flags. `fill` makes an entry per list position and appends the flags;
 * `get_drawn` finds them again by position, so it must be asked with positions of the list last
 * filled.
 */
#include "loamwick/scene/sub_mesh_culling.hpp"

#include "loamwick/mesh/mesh.hpp"
#include "loamwick/scene/object.hpp"
#include "loamwick/spatial/frustum.hpp"

#include <algorithm>

namespace loamwick
{
	void SubMeshCulling::clear()
	{
		entries.clear();
		drawn.clear();
	}

	bool SubMeshCulling::has_parts(const Object &object)
	{
		const auto &mesh = object.get_mesh();
		if (!mesh)
		{
			return false;
		}
		const auto &sub_meshes = mesh->get_sub_meshes();
		return std::any_of(sub_meshes.begin(), sub_meshes.end(),
			[](const SubMesh &sub_mesh) { return !sub_mesh.parts.empty(); });
	}

	AxisAlignedBox SubMeshCulling::get_world_box(const Object &object, const AxisAlignedBox &box)
	{
		const AxisAlignedBox moved = Object::transform_box(box, object.get_transform());
		const Vec3 grow(margin, margin, margin);
		return {moved.min - grow, moved.max + grow};
	}

	void SubMeshCulling::fill(const std::vector<std::shared_ptr<Object>> &list,
		const Frustum &frustum)
	{
		clear();
		// `clear` emptied the vector, so every entry is made anew with a null mesh, and an object
		// skipped below counts as drawn whole.
		entries.resize(list.size());
		for (std::size_t k = 0; k < list.size(); ++k)
		{
			const Object &object = *list[k];
			if (!has_parts(object))
			{
				continue;
			}
			// Only the planes that the whole object straddles can leave a part out.
			std::uint32_t cache = 0;
			std::uint16_t straddled = 0;
			if (frustum.classify(object.get_bounding_box(), frustum.get_plane_mask(), cache,
					straddled) != plane_straddling)
			{
				continue;
			}
			Entry &entry = entries[k];
			entry.mesh = object.get_mesh().get();
			// An offset, not a pointer, since later push_backs may move the flags. Two straddling
			// objects of 3 and 2 parts start at 0 and 3.
			entry.first = drawn.size();
			for (const auto &sub_mesh : object.get_mesh()->get_sub_meshes())
			{
				for (const auto &part : sub_mesh.parts)
				{
					std::uint16_t unused = 0;
					const bool outside = frustum.classify(get_world_box(object, part.bounding_box),
											 straddled, cache, unused) == plane_outside;
					drawn.push_back(outside ? 0 : 1);
				}
			}
		}
	}

	const std::uint8_t *SubMeshCulling::get_drawn(std::size_t position, const Object &object) const
	{
		if (position >= entries.size())
		{
			return nullptr;
		}
		const Entry &entry = entries[position];
		if (entry.mesh == nullptr || entry.mesh != object.get_mesh().get())
		{
			return nullptr;
		}
		return drawn.data() + entry.first;
	}
}
