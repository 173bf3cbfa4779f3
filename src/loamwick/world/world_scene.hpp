#pragma once

#include "loamwick/scene/scene.hpp"

#include <string>

namespace loamwick
{
	/// A scene that loads its worlds itself: the two world loads a program asks for by name.
	/// The scene knows nothing of the loaders; they fill any scene they are given.
	class WorldScene : public Scene
	{
	public:
		/// Clears the scene, loads the map with its objects and lights, adds the sun, updates,
		/// and merges static objects when `static_instancing` is set.
		void load_map(const std::wstring &name, bool static_instancing);
		/// Clears the scene and builds the terrain of the height-map image, then adds the sun and
		/// updates.
		void load_height_map(const std::wstring &name);
	};
}
