#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace loamwick
{
	class FrameBuffer;
	class Object;
	struct SceneShaderData;

	/// Sun shadows: the depth map drawn from the sun into the shadow frame buffer, and the split
	/// of what the camera sees into the objects that receive shadows and the others.
	///
	/// Casters are drawn sub-mesh by sub-mesh where the material casts shadows: shader materials
	/// with their shadow caster pass, fixed-function materials, which have nothing to set up
	/// for it, depth only. Consecutive sub-meshes of one shader material keep its program and
	/// send only what their transform changes.
	class ShadowPass
	{
	public:
		using ObjectList = std::vector<std::shared_ptr<Object>>;

		/// What was drawn since the last reset; read by tests and benchmarks.
		struct Counters
		{
			/// Objects with at least one casting sub-mesh.
			std::uint64_t casters = 0;
			std::uint64_t draw_calls = 0;
			/// Draw calls of fixed-function materials.
			std::uint64_t depth_only_draw_calls = 0;
			/// Caster programs made current with all their values.
			std::uint64_t program_setups = 0;
		};

		/// Whether the last `update` took the sun's view.
		bool is_active() const { return active; }
		/// When `active`, sorts `visible` into receivers and others, keeping its order; otherwise
		/// both lists are emptied.
		void update(bool sun_view, const ObjectList &visible);
		const ObjectList &get_receivers() const { return receivers; }
		const ObjectList &get_others() const { return others; }

		/// Draws the casters into the frame buffer under the current matrices, with colour
		/// writes and face culling off (every face casts, whichever way it faces) and the depth
		/// offset by the slope, so that a lit face does not shadow itself. The frame buffer's
		/// depth texture is sampled with depth comparison from then on. Binds the frame buffer
		/// that was bound before again.
		void draw(FrameBuffer &frame_buffer, const ObjectList &casters, const SceneShaderData &data);

		/// Every sub-mesh of the object is drawn by a shader material, so the pass that receives
		/// shadows draws it as its materials ask; fixed-function materials have nothing to draw
		/// there, and objects with any of them keep the pass without shadows.
		static bool receives_shadows(const Object &object);

		const Counters &get_counters() const { return counters; }
		void reset_counters() { counters = {}; }

	private:
		void draw_casters(const ObjectList &casters, const SceneShaderData &data);

		bool active = false;
		ObjectList receivers;
		ObjectList others;
		Counters counters;
	};
}
