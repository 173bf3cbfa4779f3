#pragma once

// What a peer engine is asked to build and draw, in plain types: the peers' own headers do not
// all compile as C++20, so their side is built as C++17 and sees no loamwick header.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace loamwick::peer
{
	class PeerWorldLoader;

	/// In the peer's own axes (see `PeerScene::uses_y_up_left_handed`).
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

	/// Pixels as B, G, R, A bytes, rows as OpenGL takes them.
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

	/// A peer engine's window, scene and camera, filled by `PeerWorldLoader`.
	class PeerScene
	{
	public:
		virtual ~PeerScene() = default;

		/// As the report names it, for example "irrlicht-1.8".
		virtual std::string get_engine_name() const = 0;
		/// Irrlicht's worlds have y up and are left-handed; loamwick's and Ogre's have z up
		/// (Ogre takes any up axis) and are right-handed.
		virtual bool uses_y_up_left_handed() const = 0;
		/// Called with the loader before it reads the map, for scenes that draw with loamwick's
		/// own resources.
		virtual void attach_loader(PeerWorldLoader &loader) { (void)loader; }

		/// A static mesh kept in buffer objects; returns its number.
		virtual std::size_t add_mesh(const std::vector<PeerBuffer> &buffers) = 0;
		/// Where merged geometry is grouped: cells of this size from this corner, as loamwick's
		/// static instancing lays out its grid.
		virtual void set_merge_grid(const float origin[3], float cell_size)
		{
			(void)origin;
			(void)cell_size;
		}
		/// An object with the transform (in loamwick's layout: rows, translation in elements 3,
		/// 7 and 11; Irrlicht's peer takes its own layout, see `to_irrlicht`). A mergeable object
		/// is one that loamwick's static instancing would merge; peers that merge geometry put
		/// only those into it. Returns the largest difference between the transform the engine
		/// ends up with and the one asked for.
		virtual float add_node(std::size_t mesh, const float matrix[16], bool mergeable) = 0;
		/// Called once after the last `add_node`.
		virtual void finish_nodes() {}
		/// A directional light shining along the direction, and the scene's ambient colour.
		virtual void add_sun(const float direction[3], float ambient) = 0;
		/// Gives every mesh buffer of this material the texture with its filter.
		virtual void set_texture(std::size_t material, const std::string &name,
			const PeerImage &image, const PeerTextureState &filter) = 0;
		/// A sky box from six faces in the order +x, −x, +y, −y, +z, −z of the cube that loamwick
		/// samples with the world direction's y and z swapped.
		virtual void add_sky_box(const std::vector<PeerImage> &faces) = 0;

		virtual void set_camera(const float eye[3], const float target[3], const float up[3]) = 0;
		/// fov in radians.
		virtual void set_projection(float fov, float aspect, float near, float far) = 0;
		/// Handles window events, clears, lets the engine cull and draw, calls before_swap (when
		/// set) and swaps.
		virtual void draw_frame(const std::function<void()> &before_swap) = 0;

		struct Visible
		{
			std::size_t nodes = 0;
			std::size_t draw_calls = 0;
			/// Of the last frame; negative where the engine's culling is not timed apart.
			double visibility_milliseconds = -1.0;
			/// Triangles drawn in the last frame; 0 where the engine does not count them.
			std::size_t triangles = 0;
		};
		/// What the engine's culling let through for the camera of the last frame.
		virtual Visible count_visible() const = 0;
	};
}
