/*
 * Copies the renderer's and the scene's figures into plain structs, so callers need no engine
 * headers.
 */
#include "engine_counters.hpp"

#include "loamwick/scene/object_renderer.hpp"
#include "loamwick/scene/scene.hpp"

namespace loamwick::bench
{
	FrameCounters read_frame_counters(const Scene &scene)
	{
		const ObjectRenderer::Counters &counters = ObjectRenderer::get().get_counters();
		// The values follow the field order of FrameCounters, so both must change together. Three
		// indices count as one triangle.
		return {counters.draw_calls, counters.mesh_binds, scene.get_index_query_count(),
			counters.material_setups, counters.index_ranges, counters.indices / 3};
	}

	std::size_t count_visible_objects(const Scene &scene)
	{
		return scene.get_visible_objects().size();
	}

	WorldCounts count_world(Scene &scene)
	{
		return {scene.get_objects().size(), scene.get_light_manager().get_lights().size()};
	}
}
