#pragma once

#include "formats/q3d_writer.hpp"

#include <cstdint>
#include <string>

namespace loamwick::formats::demo
{
	/// A rectangle of the texture: u0, v0 to u1, v1.
	struct UvRect
	{
		float u0 = 0.0f;
		float v0 = 0.0f;
		float u1 = 1.0f;
		float v1 = 1.0f;
	};

	/// Builds the vertices, triangles and sub-meshes of a mesh file. Triangles are turned so that
	/// their front (counter-clockwise) face looks along the normals of their vertices, whatever
	/// order the corners come in.
	class MeshBuilder
	{
	public:
		/// Starts the next sub-mesh; the name is the material name as the file stores it.
		void begin(const std::string &material);
		std::uint32_t vertex(const Vec3 &position, const Vec3 &normal, float u, float v);
		void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
		/// A flat quad: corners in order round its edge, with their texture coordinates.
		void quad(const Vec3 (&corners)[4], const UvRect &uv);
		/// Both faces of a flat quad (for thin leaves and fronds).
		void double_quad(const Vec3 (&corners)[4], const UvRect &uv);
		/// Four sides, top and (when asked) bottom of a box; each face maps uv over its area.
		void box(const Vec3 &min, const Vec3 &max, const UvRect &uv, bool bottom = false);
		/// An open cylinder about the z axis, smooth normals; u wraps once round it.
		void cylinder(const Vec3 &base, float radius, float height, std::uint32_t sides,
			const UvRect &uv);
		/// A cone about the z axis, open underneath.
		void cone(const Vec3 &base, float radius, float height, std::uint32_t sides,
			const UvRect &uv);
		/// A ball made of an icosahedron (12 vertices), or of one subdivided once (42 vertices)
		/// when `smooth`; each vertex's distance from the centre is scaled by 1 ± roughness from
		/// the seed, then by the radii.
		void blob(const Vec3 &centre, const Vec3 &radii, float roughness, std::uint32_t seed,
			const UvRect &uv, bool smooth = true);

		Q3dFile finish();
		std::uint32_t vertex_count() const { return static_cast<std::uint32_t>(file.vertices.size()); }

	private:
		void end_sub_mesh();

		Q3dFile file;
		std::string material;
		std::uint32_t first_index = 0;
		bool open = false;
	};

	// The demo world's meshes, each standing on z = 0 with its footprint centred on the origin
	// (the floor tile excepted). Material names are relative to the mesh file's directory.

	/// The floor tile every map tile uses: a 3 × 3 square in the local y–z plane facing +x,
	/// from z 0 to 3 and y −1.5 to 1.5, with 3 × 3 vertices so that lights show across it.
	Q3dFile floor_tile_mesh(const std::string &material);
	Q3dFile pine_mesh(float height, std::uint32_t seed);
	Q3dFile broadleaf_mesh(float height, std::uint32_t seed);
	Q3dFile bush_mesh(std::uint32_t seed);
	Q3dFile fern_mesh(std::uint32_t seed);
	Q3dFile rock_mesh(float size, std::uint32_t seed);
	/// A house of width (x) × depth (y), walls of the given height, with a gable roof: two
	/// sub-meshes, "house_wall" and "house_roof".
	Q3dFile house_mesh(float width, float depth, float wall_height, float roof_height);
	/// One 3-unit fence segment along +x from the origin: a post and two rails.
	Q3dFile fence_mesh();
	Q3dFile lamp_post_mesh();
	/// Height of the lamp's light above the ground: in the lantern, low enough for a bright pool
	/// of light beneath it.
	constexpr float lamp_light_height = 2.55f;
}
