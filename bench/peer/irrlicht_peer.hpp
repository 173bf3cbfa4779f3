#pragma once

// The Irrlicht side of the peer, behind plain types: Irrlicht 1.8's headers do not compile as
// C++20, so this part is built as C++17 and sees no loamwick header.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace loamwick::peer
{
	/// In Irrlicht's coordinates (y up, left-handed).
	struct PeerVertex
	{
		float position[3];
		float normal[3];
		float uv[2];
	};

	/// One draw call's triangles with one material.
	struct PeerBuffer
	{
		std::vector<PeerVertex> vertices;
		std::vector<std::uint16_t> indices;
		std::size_t material = 0;
	};

	/// Pixels as Irrlicht's A8R8G8B8 holds them: B, G, R, A bytes, rows as OpenGL takes them.
	struct PeerImage
	{
		std::uint32_t width = 0;
		std::uint32_t height = 0;
		std::vector<std::uint8_t> bgra;
	};

	/// How a texture is sampled and tested, as loamwick's texture and material ask for it.
	struct PeerTextureState
	{
		/// Drops nearly clear fragments.
		bool alpha_test = false;
		bool bilinear = true;
		/// Linear between mipmap levels.
		bool trilinear = false;
		/// 0 for none.
		std::uint8_t anisotropic = 0;
	};

	/// An Irrlicht window with its OpenGL driver, scene manager and one camera.
	class IrrlichtPeer
	{
	public:
		IrrlichtPeer(std::uint32_t width, std::uint32_t height);
		~IrrlichtPeer();
		IrrlichtPeer(const IrrlichtPeer &) = delete;
		IrrlichtPeer &operator=(const IrrlichtPeer &) = delete;

		/// A static mesh kept in buffer objects; returns its number.
		std::size_t add_mesh(const std::vector<PeerBuffer> &buffers);
		/// A mesh scene node with the transform, given as Irrlicht stores matrices (row vectors,
		/// translation in elements 12 to 14). Returns the largest difference between the matrix
		/// the node ends up with and the one asked for.
		float add_node(std::size_t mesh, const float matrix[16]);
		/// A directional light shining along the direction, and the scene's ambient colour.
		void add_sun(const float direction[3], float ambient);
		/// Gives every mesh buffer of this material the texture with its filter, in the meshes
		/// and the nodes.
		void set_texture(std::size_t material, const std::string &name, const PeerImage &image,
			const PeerTextureState &filter);
		/// Irrlicht's sky box from six faces in the order +x, −x, +y, −y, +z, −z of its axes.
		void add_sky_box(const std::vector<PeerImage> &faces);

		void set_camera(const float eye[3], const float target[3], const float up[3]);
		/// fov in radians.
		void set_projection(float fov, float aspect, float near, float far);
		/// Handles window events, clears, lets the scene manager cull and draw, calls
		/// before_swap (when set) and swaps.
		void draw_frame(const std::function<void()> &before_swap);

		struct Visible
		{
			std::size_t nodes = 0;
			std::size_t draw_calls = 0;
		};
		/// What the scene manager's culling lets through for the camera of the last frame.
		Visible count_visible() const;

		std::size_t get_node_count() const;
		std::size_t get_texture_count() const;

	private:
		struct State;
		std::unique_ptr<State> state;
	};
}
