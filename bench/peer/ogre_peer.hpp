#pragma once

#include "peer_scene.hpp"

#include <memory>

namespace loamwick::peer
{
	/// An Ogre 1.12 window on its fixed-function OpenGL render system, with the generic scene
	/// manager, one camera and, for merged worlds, one StaticGeometry. Meshes live in static
	/// hardware buffers, the sky is Ogre's sky box over a cube map, and the world keeps loamwick's
	/// axes (z up, right-handed), which Ogre takes as they are.
	class OgrePeer final : public PeerScene
	{
	public:
		/// With `static_geometry`, the mergeable objects go into a StaticGeometry of loamwick's
		/// grid cells (F3); otherwise every object is an entity of its own (F1).
		OgrePeer(std::uint32_t width, std::uint32_t height, bool static_geometry);
		~OgrePeer() override;
		OgrePeer(const OgrePeer &) = delete;
		OgrePeer &operator=(const OgrePeer &) = delete;

		std::string get_engine_name() const override;
		bool uses_y_up_left_handed() const override { return false; }
		std::size_t add_mesh(const std::vector<PeerBuffer> &buffers) override;
		void set_merge_grid(const float origin[3], float cell_size) override;
		float add_node(std::size_t mesh, const float matrix[16], bool mergeable) override;
		void finish_nodes() override;
		void add_sun(const float direction[3], float ambient) override;
		void set_texture(std::size_t material, const std::string &name, const PeerImage &image,
			const PeerTextureState &filter) override;
		void add_sky_box(const std::vector<PeerImage> &faces) override;
		void set_camera(const float eye[3], const float target[3], const float up[3]) override;
		void set_projection(float fov, float aspect, float near, float far) override;
		void draw_frame(const std::function<void()> &before_swap) override;
		Visible count_visible() const override;

	private:
		struct State;
		std::unique_ptr<State> state;
	};
}
