/*
 * Gives an object its mesh, materials and transform, and derives its world box and lights from
 * them. Each way of setting a mesh or materials ends in `install`, which swaps in fresh light
 * buffers and so discards the earlier choice of lights. Changes only raise a flag on a visible
 * object; the stored box stays as it was until `update_bounding_box` recomputes it and clears the
 * flag. `select_lights` then fills the buffers from each sub-mesh's own box and the current
 * transform.
 */
#include "loamwick/scene/object.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/mesh/mesh.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/shader/material.hpp"
#include "loamwick/shader/material_manager.hpp"

#include <algorithm>

namespace loamwick
{
	namespace
	{
		using Materials = std::vector<std::shared_ptr<Material>>;

		void check_material_count(std::size_t sub_meshes, std::size_t materials,
			SourceLocation where = SourceLocation::current())
		{
			if (sub_meshes != materials)
			{
				throw invalid_parameter(format_message(L"Expected %1%, but got %2% materials.",
											static_cast<std::uint64_t>(sub_meshes),
											static_cast<std::uint64_t>(materials)), where);
			}
		}

		/// The mesh, loaded so that its sub-meshes are known.
		Mesh &used_mesh(const std::shared_ptr<Mesh> &mesh,
			SourceLocation where = SourceLocation::current())
		{
			if (!mesh)
			{
				throw invalid_parameter(L"An object needs a mesh.", where);
			}
			mesh->use();
			return *mesh;
		}

		Materials get_materials(const std::vector<std::wstring> &names, ResourceContext &resources)
		{
			const auto manager = resources.get_material_manager();
			Materials materials;
			materials.reserve(names.size());
			for (const auto &name : names)
			{
				materials.push_back(manager->get_material(name));
			}
			return materials;
		}

		std::vector<std::wstring> sub_mesh_material_names(const Mesh &mesh)
		{
			std::vector<std::wstring> names;
			for (const auto &sub_mesh : mesh.get_sub_meshes())
			{
				names.push_back(sub_mesh.material);
			}
			return names;
		}
	}

	Object::Object(std::uint32_t id) : id(id)
	{
	}

	Object::~Object() = default;

	void Object::set_mesh(const std::shared_ptr<Mesh> &new_mesh, ResourceContext &resources)
	{
		const Mesh &used = used_mesh(new_mesh);
		// The material lookup runs while the arguments are evaluated, so if it throws, `install`
		// has not yet touched the object.
		install(new_mesh, get_materials(sub_mesh_material_names(used), resources));
	}

	void Object::set_mesh(const std::wstring &mesh_name, ResourceContext &resources)
	{
		set_mesh(resources.get_mesh_manager()->get_mesh(mesh_name), resources);
	}

	void Object::set_mesh_and_materials(const std::shared_ptr<Mesh> &new_mesh,
		const std::vector<std::wstring> &material_names, ResourceContext &resources)
	{
		const Mesh &used =
			used_mesh(new_mesh);
		check_material_count(used.get_sub_meshes().size(), material_names.size());
		install(new_mesh, get_materials(material_names, resources));
	}

	void Object::set_mesh_and_materials(const std::wstring &mesh_name,
		const std::vector<std::wstring> &material_names, ResourceContext &resources)
	{
		set_mesh_and_materials(resources.get_mesh_manager()->get_mesh(mesh_name), material_names,
			resources);
	}

	void Object::install(const std::shared_ptr<Mesh> &new_mesh, const Materials &materials)
	{
		// The buffers are gathered in a local vector first: if creating one throws, the mesh, the
		// old buffers and the flags are all still as they were.
		std::vector<std::shared_ptr<LightBuffer>> buffers;
		buffers.reserve(materials.size());
		for (const auto &material : materials)
		{
			buffers.push_back(material->create_light_buffer(material));
		}
		mark_changed();
		mesh = new_mesh;
		light_buffers = std::move(buffers);
		lights_chosen = false;
	}

	void Object::set_materials(const Materials &materials)
	{
		if (mesh)
		{
			// Only checked against a mesh; without one, any number of materials is accepted.
			check_material_count(mesh->get_sub_meshes().size(), materials.size());
		}
		install(mesh, materials);
	}

	void Object::set_transform(ObjectTransform value)
	{
		mark_changed();
		std::copy(value.begin(), value.end(), transform.begin());
	}

	void Object::set_visible(bool value)
	{
		if (visible == value)
		{
			return;
		}
		visible = value;
		// Hiding keeps a pending change, while showing always raises the flag, because
		// `mark_changed` records nothing new while the object is hidden.
		changed = value || changed;
	}

	AxisAlignedBox Object::compute_bounding_box() const
	{
		return transform_box(mesh ? mesh->get_bounding_box() : AxisAlignedBox(), transform);
	}

	AxisAlignedBox Object::transform_box(const AxisAlignedBox &local,
		std::span<const float, 12> transform)
	{
		Vec3 lowest;
		Vec3 highest;
		for (unsigned k = 0; k < 8; ++k)
		{
			// Each bit of k picks min or max on one axis: k = 5 gives (min.x, max.y, min.z).
			const Vec3 corner((k & 1) ? local.min.x : local.max.x,
				(k & 2) ? local.min.y : local.max.y, (k & 4) ? local.min.z : local.max.z);
			Vec3 p;
			for (int r = 0; r < 3; ++r)
			{
				const float *row = &transform[static_cast<std::size_t>(r) * 4];
				p[r] = row[0] * corner.x + row[1] * corner.y + row[2] * corner.z + row[3];
			}
			// The first corner seeds both bounds, so the default values of the vectors never widen
			// the box. A quarter turn taking (x, y) to (-y, x) turns the box (0, 0, 0) to (2, 1,
			// 1) into (-1, 0, 0) to (0, 2, 1).
			lowest = k == 0 ? p : min(lowest, p);
			highest = k == 0 ? p : max(highest, p);
		}
		return {lowest, highest};
	}

	void Object::update_bounding_box()
	{
		changed = false;
		bounding_box = compute_bounding_box();
	}

	void Object::select_lights(LightManager &light_manager)
	{
		if (mesh)
		{
			const auto &sub_meshes = mesh->get_sub_meshes();
			// Stops at the shorter list, so neither index runs past its end.
			for (std::size_t i = 0; i < sub_meshes.size() && i < light_buffers.size(); ++i)
			{
				light_buffers[i]->update_lights(sub_meshes[i].bounding_box, transform, light_manager,
					id);
			}
		}
		// Set even without a mesh, when there was nothing to choose for.
		lights_chosen = true;
	}
}
