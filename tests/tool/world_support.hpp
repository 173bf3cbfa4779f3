#pragma once

#include "tool_run.hpp"

#include "loamwick/mesh/memory_buffer.hpp"
#include "loamwick/mesh/sub_mesh.hpp"
#include "loamwick/mesh/vertex_tool.hpp"
#include "loamwick/world/map_loader.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace loamwick::test
{
	/// Every file below a folder, by its name relative to it, with its bytes.
	using FileTree = std::map<std::string, std::string>;
	FileTree read_tree(const std::filesystem::path &root);
	/// The names whose bytes differ, or that only one tree holds: empty when the trees are equal.
	std::vector<std::string> changed_files(const FileTree &before, const FileTree &after);

	/// new-world into dir/name; fails the test when the tool does.
	std::filesystem::path make_new_world(const ScopedDir &dir, const std::string &name = "world");

	/// A world's start map as the engine's map reader reads it.
	struct WorldMap
	{
		MapLoader::Header header;
		std::vector<std::uint8_t> tiles;
		std::vector<MapLoader::ObjectRecord> objects;
		std::vector<MapLoader::LightRecord> lights;

		std::uint8_t tile(std::uint32_t x, std::uint32_t y) const { return tiles[y * header.width + x]; }
	};
	WorldMap read_world_map(const std::filesystem::path &world);
	/// Any map file as the engine's map reader reads it.
	WorldMap read_map(const std::shared_ptr<DataSource> &source);

	/// A mesh file of a world's data as the engine's mesh reader reads it.
	struct WorldMesh
	{
		VertexTool tool;
		MemoryBufferSharedPtr indices;
		SubMeshes sub_meshes;
		/// The vertex options of the file's header.
		std::uint8_t vertex_options = 0;
	};
	WorldMesh read_world_mesh(const std::filesystem::path &world, const std::string &name);

	/// The names of the resources of a list file of a world's data, in order.
	std::vector<std::string> resource_names(const std::filesystem::path &world, const std::string &list);
	/// The text of a child element of the resource of that name ("" when there is none).
	std::string resource_field(const std::filesystem::path &world, const std::string &list,
		const std::string &name, const std::string &element);

	bool contains(const std::string &text, const std::string &part);
}
