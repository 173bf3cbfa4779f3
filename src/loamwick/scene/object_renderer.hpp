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
			/// Sub-meshes drawn.
			std::uint64_t draw_calls = 0;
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
		void draw_objects(const std::vector<std::shared_ptr<Object>> &objects,
			const SceneShaderData &data, RenderPassType pass);

		/// Unbinds whatever mesh is bound, for code that sets up vertex arrays itself.
		void release_mesh();

		/// What was done since the last reset.
		const Counters &get_counters() const { return counters; }
		/// Sets every counter to 0.
		void reset_counters() { counters = {}; }

	private:
		ObjectRenderer() = default;

		void bind(Mesh &mesh);

		Counters counters;
	};
}
