#pragma once

#include "loamwick/mesh/hardware_mesh.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/resource/resource_manager.hpp"

#include <memory>
#include <string>

namespace loamwick
{
	/// The meshes of a context, created as buffer-object meshes when the quality settings allow
	/// GL_ARB_vertex_buffer_object and as client-memory meshes otherwise.
	class MeshManager : public ResourceManager
	{
	public:
		/// A manager without meshes for the context.
		explicit MeshManager(ResourceContext &owner);

		std::wstring get_list_name() const override { return L"meshs"; }
		ResourcePtr load_resource(XmlReader &reader) override;
		bool is_resource_element(const std::wstring &name) const override
		{
			return name == L"mesh";
		}

		/// The mesh of the name; an unknown name fails with item_not_found.
		std::shared_ptr<Mesh> get_mesh(const std::wstring &name) const;
		/// A new mesh in client memory, stored unless the name is taken (see `add_resource`).
		std::shared_ptr<MemoryMesh> create_memory_mesh(const std::wstring &name);
		/// A new mesh in buffer objects, stored unless the name is taken (see `add_resource`).
		std::shared_ptr<HardwareMesh> create_hardware_mesh(const std::wstring &name);
		/// A new mesh of the kind the driver and the configuration allow: buffer objects when they
		/// can be had.
		std::shared_ptr<Mesh> create_mesh(const std::wstring &name);

	private:
		bool use_hardware_meshes() const;
	};
}
