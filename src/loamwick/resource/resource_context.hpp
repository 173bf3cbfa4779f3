#pragma once

#include "loamwick/resource/quality_settings.hpp"

#include <memory>
#include <string>

namespace loamwick
{
	class FileSystem;
	class FrameBufferManager;
	class MaterialManager;
	class MeshManager;
	class ResourceManager;
	class ShaderManager;
	class TextureManager;

	/// What every resource reaches through its owner: the five managers, the file system and the
	/// quality settings. The managers belong to higher layers, so whoever owns the context (the
	/// scene) creates them and hands them in; this layer sees them as `ResourceManager`s.
	/// Members are destroyed in reverse order: quality settings, file system, then frame buffers,
	/// textures, shaders, meshes and materials.
	class ResourceContext
	{
	public:
		/// An empty file system, default quality settings and no managers.
		ResourceContext();
		~ResourceContext();

		ResourceContext(const ResourceContext &) = delete;
		ResourceContext &operator=(const ResourceContext &) = delete;

		// The typed getters are templates so that they compile where the manager's class is
		// complete (the caller includes its header); the default argument is the only one meant.
		/// The material manager; empty until the owner sets one.
		template <typename Manager = MaterialManager>
		std::shared_ptr<Manager> get_material_manager() const
		{
			return std::static_pointer_cast<Manager>(material_manager);
		}
		/// The mesh manager; empty until the owner sets one.
		template <typename Manager = MeshManager>
		std::shared_ptr<Manager> get_mesh_manager() const
		{
			return std::static_pointer_cast<Manager>(mesh_manager);
		}
		/// The shader manager; empty until the owner sets one.
		template <typename Manager = ShaderManager>
		std::shared_ptr<Manager> get_shader_manager() const
		{
			return std::static_pointer_cast<Manager>(shader_manager);
		}
		/// The texture manager; empty until the owner sets one.
		template <typename Manager = TextureManager>
		std::shared_ptr<Manager> get_texture_manager() const
		{
			return std::static_pointer_cast<Manager>(texture_manager);
		}
		/// The frame buffer manager; empty until the owner sets one.
		template <typename Manager = FrameBufferManager>
		std::shared_ptr<Manager> get_frame_buffer_manager() const
		{
			return std::static_pointer_cast<Manager>(frame_buffer_manager);
		}

		/// Sets the material manager.
		void set_material_manager(const std::shared_ptr<ResourceManager> &manager);
		/// Sets the mesh manager.
		void set_mesh_manager(const std::shared_ptr<ResourceManager> &manager);
		/// Sets the shader manager.
		void set_shader_manager(const std::shared_ptr<ResourceManager> &manager);
		/// Sets the texture manager.
		void set_texture_manager(const std::shared_ptr<ResourceManager> &manager);
		/// Sets the frame buffer manager.
		void set_frame_buffer_manager(const std::shared_ptr<ResourceManager> &manager);

		/// The manager whose resource list element is this name ("meshs", "textures",
		/// "materials", "shaders", "frame-buffers"); fails with internal_error when none is set.
		ResourceManager &get_resource_manager(const std::wstring &list_name) const;

		/// The archives every resource reads its files from.
		FileSystem &get_file_system() const { return *file_system; }
		/// The quality settings of "config.xml", after the driver's limits.
		QualitySettings &get_quality_settings() { return quality_settings; }
		/// The quality settings of "config.xml", after the driver's limits.
		const QualitySettings &get_quality_settings() const { return quality_settings; }

	private:
		std::shared_ptr<ResourceManager> material_manager;
		std::shared_ptr<ResourceManager> mesh_manager;
		std::shared_ptr<ResourceManager> shader_manager;
		std::shared_ptr<ResourceManager> texture_manager;
		std::shared_ptr<ResourceManager> frame_buffer_manager;
		std::unique_ptr<FileSystem> file_system;
		QualitySettings quality_settings;
	};
}
