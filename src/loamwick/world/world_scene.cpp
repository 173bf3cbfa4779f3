/*
 * Hands each world load to its loader, passing this scene as the one to be filled.
 */
#include "loamwick/world/world_scene.hpp"

#include "loamwick/world/map_loader.hpp"
#include "loamwick/world/terrain_builder.hpp"

namespace loamwick
{
	void WorldScene::load_map(const std::wstring &name, bool static_instancing)
	{
		MapLoader::load_map(*this, name, static_instancing);
	}

	void WorldScene::load_height_map(const std::wstring &name)
	{
		TerrainBuilder::load_height_map(*this, name);
	}
}
