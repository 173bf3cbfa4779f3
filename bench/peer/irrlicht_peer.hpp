#pragma once

#include "peer_scene.hpp"

#include <memory>

namespace loamwick::peer
{
	/// An Irrlicht 1.8 window with its OpenGL driver, scene manager and one camera. Its culling
	/// is set up as an experienced user sets it for many small static nodes: each node's box
	/// against the frustum's box and then against the frustum's planes, every mesh in buffer
	/// objects whatever its size.
	class IrrlichtPeer final : public PeerScene
	{
	public:
		IrrlichtPeer(std::uint32_t width, std::uint32_t height);
		~IrrlichtPeer() override;
		IrrlichtPeer(const IrrlichtPeer &) = delete;
		IrrlichtPeer &operator=(const IrrlichtPeer &) = delete;

		std::string get_engine_name() const override { return "irrlicht-1.8"; }
		bool uses_y_up_left_handed() const override { return true; }
		std::size_t add_mesh(const std::vector<PeerBuffer> &buffers) override;
		/// The matrix as Irrlicht stores it (row vectors, translation in elements 12 to 14).
		float add_node(std::size_t mesh, const float matrix[16], bool mergeable) override;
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
