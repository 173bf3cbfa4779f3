/*
 * Creates meshes and finds them again by name, choosing between buffer objects and client memory
 * from the owner's quality settings. The settings are asked at each load or `create_mesh`, so one
 * manager can hold both kinds. The `create_` methods store the mesh themselves, while
 * `load_resource` only builds it from the reader and returns it.
 */
#include "loamwick/mesh/mesh_manager.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/resource/resource_context.hpp"

namespace loamwick
{
	MeshManager::MeshManager(ResourceContext &owner) : ResourceManager(owner)
	{
	}

	bool MeshManager::use_hardware_meshes() const
	{
		return get_owner().get_quality_settings().is_extension_allowed(
			OpenglExtensionType::arb_vertex_buffer_object);
	}

	ResourceManager::ResourcePtr MeshManager::load_resource(XmlReader &reader)
	{
		const auto name = reader.get_name();
		if (!is_resource_element(name))
		{
			throw internal_error(format_message(L"Unkown resource '%1%'.", name));
		}
		if (use_hardware_meshes())
		{
			return std::make_shared<HardwareMesh>(reader, &get_owner());
		}
		return std::make_shared<MemoryMesh>(reader, &get_owner());
	}

	// The unchecked cast relies on this manager holding nothing but meshes: whatever is added here
	// must derive from Mesh.
	std::shared_ptr<Mesh> MeshManager::get_mesh(const std::wstring &name) const
	{
		return std::static_pointer_cast<Mesh>(get_resource(name));
	}

	std::shared_ptr<MemoryMesh> MeshManager::create_memory_mesh(const std::wstring &name)
	{
		auto mesh = std::make_shared<MemoryMesh>(name, &get_owner());
		add_resource(mesh);
		return mesh;
	}

	std::shared_ptr<HardwareMesh> MeshManager::create_hardware_mesh(const std::wstring &name)
	{
		auto mesh = std::make_shared<HardwareMesh>(name, &get_owner());
		add_resource(mesh);
		return mesh;
	}

	std::shared_ptr<Mesh> MeshManager::create_mesh(const std::wstring &name)
	{
		if (use_hardware_meshes())
		{
			return create_hardware_mesh(name);
		}
		return create_memory_mesh(name);
	}
}
