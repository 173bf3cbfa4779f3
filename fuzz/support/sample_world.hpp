#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace loamwick
{
	class Scene;
}

namespace loamwick::fuzz
{
	/// Map files over the sample world: tiles of every kind, objects near and far, lights.
	std::vector<std::pair<std::string, std::string>> sample_maps();

	/// Switches of the map targets' first input byte that shape a scene.
	constexpr std::uint8_t buffer_objects_switch = 2;
	constexpr std::uint8_t reflections_switch = 4;

	/// Loads a map file into the scene of the sample world (the meshes a sample map uses: the
	/// floor of every tile, a house of two materials, a tree; every material they and the tiles
	/// name) for the switches (buffer objects, reflections) and returns that scene. There is one
	/// scene per combination, built on first use and kept for the life of the process: each load
	/// clears the scene's objects and lights as the viewer's next F1 does, while the meshes and
	/// materials stay loaded, so an input pays only for its own map. A fault that only a fresh
	/// scene shows reproduces from the single input as well, since a replay starts a new process.
	Scene &load_sample_map(std::uint8_t switches, std::string_view map, bool static_instancing);
}
