#pragma once

#include <cstddef>
#include <cstdint>

namespace loamwick
{
	class Scene;
}

namespace loamwick::bench
{
	/// The engine's running counts of drawing work; the difference of two readings is the work
	/// done in between.
	struct FrameCounters
	{
		std::uint64_t draw_calls = 0;
		std::uint64_t mesh_binds = 0;
		/// Frustum queries on the object index.
		std::uint64_t index_queries = 0;
		/// Lights, transform and material set up for a draw call.
		std::uint64_t material_setups = 0;
		/// Ranges of index buffers and their triangles that the draw calls drew.
		std::uint64_t index_ranges = 0;
		std::uint64_t triangles = 0;

		FrameCounters operator-(const FrameCounters &o) const
		{
			return {draw_calls - o.draw_calls, mesh_binds - o.mesh_binds,
				index_queries - o.index_queries, material_setups - o.material_setups,
				index_ranges - o.index_ranges, triangles - o.triangles};
		}
		FrameCounters &operator+=(const FrameCounters &o)
		{
			draw_calls += o.draw_calls;
			mesh_binds += o.mesh_binds;
			index_queries += o.index_queries;
			material_setups += o.material_setups;
			index_ranges += o.index_ranges;
			triangles += o.triangles;
			return *this;
		}
	};

	struct WorldCounts
	{
		std::size_t objects = 0;
		std::size_t lights = 0;
	};

	FrameCounters read_frame_counters(const Scene &scene);
	/// Objects in the main pass's visible list.
	std::size_t count_visible_objects(const Scene &scene);
	WorldCounts count_world(Scene &scene);
}
