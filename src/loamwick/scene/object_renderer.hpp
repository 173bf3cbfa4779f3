#pragma once

#include "loamwick/shader/render_pass_type.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace loamwick
{
	class LightBuffer;
	class Mesh;
	class Object;
	class SubMeshCulling;
	struct SubMesh;
	struct SceneShaderData;

	/// Draws objects one sub-mesh at a time. The mesh of the last object drawn stays bound,
	/// also from frame to frame, so consecutive objects that share a mesh set up its vertex
	/// arrays once. What is bound is the OpenGL binding state's to know: the renderer holds
	/// nothing of any scene. One instance per process.
	class ObjectRenderer
	{
	public:
		/// What was done since the last reset; read by tests and benchmarks.
		struct Counters
		{
			/// Meshes bound.
			std::uint64_t mesh_binds = 0;
			/// Meshes unbound.
			std::uint64_t mesh_unbinds = 0;
			/// glDrawElements and glMultiDrawElements calls.
			std::uint64_t draw_calls = 0;
			/// Ranges of the index buffers those calls drew.
			std::uint64_t index_ranges = 0;
			/// The indices those ranges hold.
			std::uint64_t indices = 0;
			/// Objects drawn.
			std::uint64_t objects = 0;
			/// Light buffers set up (lights, transform and material), at most one per draw call.
			std::uint64_t material_setups = 0;
		};

		/// The renderer of the process.
		static ObjectRenderer &get();

		ObjectRenderer(const ObjectRenderer &) = delete;
		ObjectRenderer &operator=(const ObjectRenderer &) = delete;

		/// Nothing for a hidden object or one without a mesh.
		void draw_object(const Object &object, const SceneShaderData &data, RenderPassType pass);
		/// The objects in order, with the same pictures and the same state afterwards as
		/// `draw_object` for each. Consecutive sub-meshes of one mesh whose lit fixed-function
		/// light buffers share their material and lights are set up once: between their draw
		/// calls only the transform changes, since setting up a material again (switching its
		/// texture unit off and on) is what costs the driver most. Likewise consecutive
		/// sub-meshes whose shader light buffers share their material keep its program,
		/// constants and textures, and only the transform and light values that differ are
		/// sent: switching the program off and on between draw calls is what costs the driver
		/// most there.
		///
		/// Sub-meshes of one object that the same set-up serves are drawn in one call of each
		/// unbroken range of their indices. With `culling`, the culling of this list, the parts
		/// of sub-meshes outside the view are left out: merged static geometry draws in one call
		/// the parts the view sees of it.
		void draw_objects(const std::vector<std::shared_ptr<Object>> &objects,
			const SceneShaderData &data, RenderPassType pass,
			const SubMeshCulling *culling = nullptr);

		/// Unbinds whatever mesh is bound, for code that sets up vertex arrays itself.
		void release_mesh();

		/// What was done since the last reset.
		const Counters &get_counters() const { return counters; }
		/// Sets every counter to 0.
		void reset_counters() { counters = {}; }

	private:
		ObjectRenderer() = default;

		/// Index ranges gathered for one call, by the index they start at, joined where one
		/// ends where the next begins.
		struct IndexRanges
		{
			void add(std::uint32_t offset, std::uint32_t count);
			/// The sub-mesh, or of its parts those whose flag in `drawn` is set.
			void add(const SubMesh &sub_mesh, const std::uint8_t *drawn);

			/// Index counts, as glMultiDrawElements takes them.
			std::vector<int> counts;
			std::vector<std::uint32_t> offsets;
			std::vector<const void *> pointers;
			std::uint32_t last_end = 0;
		};

		void bind(Mesh &mesh);
		/// Draws the gathered ranges of the mesh and forgets them.
		void flush(Mesh &mesh);

		Counters counters;
		IndexRanges ranges;
	};
}
