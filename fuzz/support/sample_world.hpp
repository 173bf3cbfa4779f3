#pragma once

#include <string>
#include <utility>
#include <vector>

namespace loamwick
{
	class Scene;
}

namespace loamwick::fuzz
{
	class MemoryArchive;

	/// The meshes a sample map uses (the floor of every tile, a house of two materials, a tree)
	/// as files in the archive, and every material they and the tiles name, registered in the
	/// scene's managers.
	void add_sample_world(Scene &scene, MemoryArchive &archive);

	/// Map files over the sample world: tiles of every kind, objects near and far, lights.
	std::vector<std::pair<std::string, std::string>> sample_maps();
}
