/*
 * Holds the shared resource managers and finds one by the name of its list. The setters replace a
 * manager and share its ownership; get_resource_manager asks each one that is set for its list
 * name.
 */
#include "loamwick/resource/resource_context.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/resource/resource_manager.hpp"

namespace loamwick
{
	ResourceContext::ResourceContext() : file_system(std::make_unique<FileSystem>())
	{
	}

	// Defined here, where FileSystem is a complete type, as unique_ptr requires for deleting it.
	ResourceContext::~ResourceContext() = default;

	void ResourceContext::set_material_manager(const std::shared_ptr<ResourceManager> &manager)
	{
		material_manager = manager;
	}

	void ResourceContext::set_mesh_manager(const std::shared_ptr<ResourceManager> &manager)
	{
		mesh_manager = manager;
	}

	void ResourceContext::set_shader_manager(const std::shared_ptr<ResourceManager> &manager)
	{
		shader_manager = manager;
	}

	void ResourceContext::set_texture_manager(const std::shared_ptr<ResourceManager> &manager)
	{
		texture_manager = manager;
	}

	void ResourceContext::set_frame_buffer_manager(const std::shared_ptr<ResourceManager> &manager)
	{
		frame_buffer_manager = manager;
	}

	ResourceManager &ResourceContext::get_resource_manager(const std::wstring &list_name) const
	{
		for (const auto *manager : {&mesh_manager, &texture_manager, &material_manager,
				 &shader_manager, &frame_buffer_manager})
		{
			// The null test comes first because any manager may still be unset; such entries are
			// passed over.
			if (*manager && (*manager)->get_list_name() == list_name)
			{
				return **manager;
			}
		}
		throw internal_error(
			format_message(L"No resource manager for the list '%1%' is set.", list_name));
	}
}
