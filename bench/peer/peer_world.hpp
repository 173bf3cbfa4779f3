#pragma once

#include "peer_scene.hpp"

#include "loamwick/core/mat4.hpp"
#include "loamwick/core/vec3.hpp"
#include "loamwick/resource/resource_context.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace loamwick::peer
{
	/// Loamwick's worlds have z up and are right-handed; Irrlicht's have y up and are left-handed.
	/// Swapping y and z turns one into the other.
	std::array<float, 3> to_irrlicht(const Vec3 &v);
	/// The same change of axes applied to a transform (S · M · S), in Irrlicht's layout.
	std::array<float, 16> to_irrlicht(const Mat4 &m);
	/// A position or direction in the peer's axes.
	std::array<float, 3> to_peer_axes(const PeerScene &peer, const Vec3 &v);

	/// What the peer built from a map; boxes in loamwick's coordinates.
	struct PeerWorld
	{
		Vec3 box_min;
		Vec3 box_max;
		std::size_t tiles = 0;
		std::size_t placed_objects = 0;
		std::size_t lights = 0;
		std::size_t meshes = 0;
		/// Objects that loamwick's static instancing would merge.
		std::size_t mergeable_objects = 0;
		std::size_t textures = 0;
		/// Materials drawn white because their texture could not be read into Irrlicht.
		std::size_t untextured_materials = 0;
		/// The largest difference between a node's transform and the map's.
		float transform_error = 0.0f;
	};

	/// Reads a loamwick world through the engine's own configuration, file system, map reader,
	/// mesh file reader and image codecs, and builds it in the peer: one node per tile and
	/// placed object with the tile or object transform, one mesh per mesh file and material
	/// list, one mesh buffer per sub-mesh, one texture per material, and the sun.
	class PeerWorldLoader
	{
	public:
		/// Reads "config.xml" from the working directory; the current OpenGL context must be
		/// the peer's, for the configuration's driver checks.
		explicit PeerWorldLoader(PeerScene &peer);
		~PeerWorldLoader();

		/// Meshes, placements and the sun; textures are left for `load_textures`.
		PeerWorld load_map(const std::wstring &name);
		/// Reads every material's texture and hands it to the peer. Kept apart because loamwick
		/// reads textures on first use, not while it loads a map.
		void load_textures(PeerWorld &world);
		/// The materials in the order of their numbers.
		const std::vector<std::wstring> &get_materials() const { return materials; }
		/// The texture a material draws with at the configured quality, or empty.
		std::wstring get_texture_name(const std::wstring &material);
		bool is_alpha_tested(const std::wstring &material_name);
		ResourceContext &get_resources() { return *resources; }
		/// The sky box of the material "sky box", drawn first and without depth writes as
		/// loamwick draws it; false when its texture is not a cube map that can be read.
		bool load_sky_box();

	private:
		struct PeerMesh
		{
			std::size_t id = 0;
			Vec3 box_min;
			Vec3 box_max;
			/// One per sub-mesh.
			std::vector<std::size_t> materials;
		};
		struct PendingNode
		{
			const PeerMesh *mesh = nullptr;
			Mat4 transform;
			Vec3 box_min;
			Vec3 box_max;
		};

		const PeerMesh &get_mesh(const std::wstring &mesh_name,
			const std::vector<std::wstring> &materials);
		PeerMesh build_mesh(const std::wstring &file_name,
			const std::vector<std::wstring> &materials);
		void queue_node(PeerWorld &world, const PeerMesh &mesh, const Mat4 &transform);
		/// Which queued nodes loamwick's static instancing would merge.
		std::vector<bool> find_mergeable(const PeerWorld &world) const;
		std::size_t get_material_number(const std::wstring &material);
		/// Empty when the image's layout is not one this converter knows.
		PeerImage read_texture(const std::wstring &texture_name);
		PeerTextureState read_texture_state(const std::wstring &texture_name);
		std::array<float, 3> to_peer(const Vec3 &v) const;

		PeerScene &peer;
		const bool y_up_left_handed;
		std::unique_ptr<ResourceContext> resources;
		std::map<std::wstring, PeerMesh> meshes;
		std::vector<PendingNode> pending;
		std::vector<std::wstring> materials;
		std::map<std::wstring, std::size_t> material_numbers;
	};
}
