/*
 * Sets up a demo world's resources for tests, with the process moved into the chosen quality's
 * directory so that relative paths in its configuration resolve.
 */
#include "demo_world_support.hpp"

#include "loamwick/core/logger.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/resource/load_config.hpp"
#include "loamwick/scene/frame_buffer_manager.hpp"
#include "loamwick/scene/library.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/shader_manager.hpp"
#include "support/temp_dir.hpp"

namespace loamwick::test
{
	std::filesystem::path built_demo_world()
	{
		return LOAMWICK_DEMO_DIR;
	}

	std::filesystem::path built_small_demo_world()
	{
		return LOAMWICK_DEMO_SMALL_DIR;
	}

	WorkingDirectory::WorkingDirectory(const std::filesystem::path &dir)
		: previous(std::filesystem::current_path())
	{
		// The logger opens its files where it is first used.
		Logger::get();
		std::filesystem::current_path(dir);
	}

	WorkingDirectory::~WorkingDirectory()
	{
		// A destructor must not throw, so a failure to move back is ignored.
		std::error_code ignored;
		std::filesystem::current_path(previous, ignored);
	}

	// The directory member is declared before the context, so the move happens first and is undone
	// last, after the context is destroyed. If load_config throws, the move is undone as well.
	DemoResources::DemoResources(const std::filesystem::path &world, const std::string &quality)
		: directory(world / quality), resources(std::make_unique<ResourceContext>())
	{
		initialize_library();
		ResourceContext &c = *resources;
		c.set_material_manager(std::make_shared<MaterialManager>(c));
		c.set_mesh_manager(std::make_shared<MeshManager>(c));
		c.set_shader_manager(std::make_shared<ShaderManager>(c));
		c.set_texture_manager(std::make_shared<TextureManager>(c));
		c.set_frame_buffer_manager(std::make_shared<FrameBufferManager>(c));
		load_config(c, L"config.xml");
	}

	DemoResources::~DemoResources() = default;

	std::string DemoResources::log(const std::string &file) const
	{
		// Logs are looked up where the process was before the move, so construct this object in
		// the directory where the logger opened its files.
		return read_file(directory.get_previous() / file);
	}
}
