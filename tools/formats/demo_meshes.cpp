/*
 * Builds the demo's models in code. MeshBuilder gathers vertices and indices in one Q3dFile and
 * cuts the indices into sub-meshes by material; its shapes go through vertex and triangle, and
 * triangle turns the winding to suit the normals. Start with begin, add shapes, and end with
 * finish, which closes the last sub-mesh and hands the file over. The mesh functions further down
 * stack such shapes in local space with z up, apart from the floor tile, which faces along x.
 */
#include "formats/demo_meshes.hpp"

#include "formats/noise.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

namespace loamwick::formats::demo
{
	namespace
	{
		constexpr float pi = 3.14159265f;

		Vec3 face_normal(const Vec3 &a, const Vec3 &b, const Vec3 &c)
		{
			return (b - a).cross(c - a).normalized();
		}
	}

	void MeshBuilder::begin(const std::string &name)
	{
		end_sub_mesh();
		material = name;
		first_index = static_cast<std::uint32_t>(file.indices.size());
		open = true;
	}

	// Records the run of indices added since begin. A run with no triangles is dropped, and a
	// second call does nothing because open is already false.
	void MeshBuilder::end_sub_mesh()
	{
		if (!open)
		{
			return;
		}
		const auto count = static_cast<std::uint32_t>(file.indices.size()) - first_index;
		if (count > 0)
		{
			file.add_sub_mesh(material, first_index, count);
		}
		open = false;
	}

	std::uint32_t MeshBuilder::vertex(const Vec3 &position, const Vec3 &normal, float u, float v)
	{
		Q3dVertex vertex;
		vertex.position = position;
		vertex.normal = normal.normalized();
		vertex.u = u;
		vertex.v = v;
		file.vertices.push_back(vertex);
		return static_cast<std::uint32_t>(file.vertices.size() - 1);
	}

	// Callers need not care about winding, but their normals must point outwards: if the face's
	// cross product goes against the sum of the three normals, b and c change places. Points
	// (0,0,0), (1,0,0), (0,1,0) face +z, so normals along -z cause the swap. An index with no
	// vertex makes at throw.
	void MeshBuilder::triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c)
	{
		if (!open)
		{
			throw std::logic_error("A triangle needs a sub-mesh: call begin first");
		}
		const Q3dVertex &va = file.vertices.at(a);
		const Q3dVertex &vb = file.vertices.at(b);
		const Q3dVertex &vc = file.vertices.at(c);
		const Vec3 wanted = va.normal + vb.normal + vc.normal;
		const Vec3 facing = (vb.position - va.position).cross(vc.position - va.position);
		if (facing.dot(wanted) < 0.0f)
		{
			std::swap(b, c);
		}
		file.indices.insert(file.indices.end(), {a, b, c});
	}

	// Corners go round counter-clockwise as seen from the front, since the normal comes from their
	// order. If the first three give no normal, as when two coincide, the other triangle is tried.
	// Each quad has four vertices of its own, which keeps edges between quads sharp.
	void MeshBuilder::quad(const Vec3 (&p)[4], const UvRect &uv)
	{
		Vec3 n = face_normal(p[0], p[1], p[2]);
		if (n.length() == 0.0f)
		{
			n = face_normal(p[0], p[2], p[3]);
		}
		const std::uint32_t a = vertex(p[0], n, uv.u0, uv.v0);
		const std::uint32_t b = vertex(p[1], n, uv.u1, uv.v0);
		const std::uint32_t c = vertex(p[2], n, uv.u1, uv.v1);
		const std::uint32_t d = vertex(p[3], n, uv.u0, uv.v1);
		triangle(a, b, c);
		triangle(a, c, d);
	}

	void MeshBuilder::double_quad(const Vec3 (&p)[4], const UvRect &uv)
	{
		quad(p, uv);
		// Swapping the corners in pairs reverses the winding, and swapping u0 and u1 lets each
		// corner keep its place in the picture. The back needs its own vertices because its normal
		// is the opposite.
		const Vec3 reversed[4] = {p[1], p[0], p[3], p[2]};
		quad(reversed, UvRect{uv.u1, uv.v0, uv.u0, uv.v1});
	}

	void MeshBuilder::box(const Vec3 &lo, const Vec3 &hi, const UvRect &uv, bool bottom)
	{
		const Vec3 c[8] = {
			{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
			{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
		// Each face is given counter-clockwise as seen from outside.
		const Vec3 sides[4][4] = {{c[0], c[1], c[5], c[4]}, {c[1], c[2], c[6], c[5]},
			{c[2], c[3], c[7], c[6]}, {c[3], c[0], c[4], c[7]}};
		for (const auto &side : sides)
		{
			quad(side, uv);
		}
		const Vec3 top[4] = {c[4], c[5], c[6], c[7]};
		quad(top, uv);
		if (bottom)
		{
			const Vec3 under[4] = {c[3], c[2], c[1], c[0]};
			quad(under, uv);
		}
	}

	void MeshBuilder::cylinder(const Vec3 &base, float radius, float height, std::uint32_t sides,
		const UvRect &uv)
	{
		std::uint32_t previous_low = 0;
		std::uint32_t previous_high = 0;
		// One column more than there are sides: the last lies on the first but carries the other
		// end of the picture. With 5 sides that makes 12 vertices and 10 triangles. The ends stay
		// open.
		for (std::uint32_t i = 0; i <= sides; ++i)
		{
			const float t = static_cast<float>(i) / static_cast<float>(sides);
			const float angle = t * 2.0f * pi;
			const Vec3 out{std::cos(angle), std::sin(angle), 0.0f};
			const float u = mix(uv.u0, uv.u1, t);
			const std::uint32_t low = vertex(base + out * radius, out, u, uv.v0);
			const std::uint32_t high =
				vertex(base + out * radius + Vec3{0.0f, 0.0f, height}, out, u, uv.v1);
			if (i > 0)
			{
				triangle(previous_low, low, high);
				triangle(previous_low, high, previous_high);
			}
			previous_low = low;
			previous_high = high;
		}
	}

	void MeshBuilder::cone(const Vec3 &base, float radius, float height, std::uint32_t sides,
		const UvRect &uv)
	{
		// The surface leans by radius over height, so a cone of radius 1 and height 2 has normals
		// rising 0.5 for each 1 outwards. height must not be 0.
		const float slope = radius / height;
		const Vec3 apex = base + Vec3{0.0f, 0.0f, height};
		std::uint32_t previous = 0;
		for (std::uint32_t i = 0; i <= sides; ++i)
		{
			const float t = static_cast<float>(i) / static_cast<float>(sides);
			const float angle = t * 2.0f * pi;
			const Vec3 out{std::cos(angle), std::sin(angle), 0.0f};
			const std::uint32_t rim =
				vertex(base + out * radius, {out.x, out.y, slope}, mix(uv.u0, uv.u1, t), uv.v0);
			if (i > 0)
			{
				// Each face has its own apex, so the shading follows the face's middle.
				const float middle = (t - 0.5f / static_cast<float>(sides)) * 2.0f * pi;
				const std::uint32_t top = vertex(apex, {std::cos(middle), std::sin(middle), slope},
					mix(uv.u0, uv.u1, t - 0.5f / static_cast<float>(sides)), uv.v1);
				triangle(previous, rim, top);
			}
			previous = rim;
		}
	}

	// smooth decides only whether the 20 faces of an icosahedron are split into 80; the normals
	// are averaged over neighbouring faces either way. Points start on the unit sphere, then are
	// stretched by radii and jittered from seed.
	void MeshBuilder::blob(const Vec3 &centre, const Vec3 &radii, float roughness,
		std::uint32_t seed, const UvRect &uv, bool smooth)
	{
		const float g = (1.0f + std::sqrt(5.0f)) * 0.5f;
		std::vector<Vec3> points = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0}, {0, -1, g},
			{0, 1, g}, {0, -1, -g}, {0, 1, -g}, {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
		for (auto &p : points)
		{
			p = p.normalized();
		}
		std::vector<std::array<std::uint32_t, 3>> faces = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7},
			{0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
			{3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8}, {3, 8, 9}, {4, 9, 5}, {2, 4, 11},
			{6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
		std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> middles;
		// The key holds the edge's ends in sorted order, so the two faces on an edge get one
		// shared middle. With two, the jitter would pull them apart and open a crack. 12 corners
		// and 30 edges make 42 points.
		auto middle = [&](std::uint32_t a, std::uint32_t b) {
			const auto key = std::minmax(a, b);
			const auto found = middles.find(key);
			if (found != middles.end())
			{
				return found->second;
			}
			points.push_back((points[a] + points[b]).normalized());
			const auto index = static_cast<std::uint32_t>(points.size() - 1);
			middles.emplace(key, index);
			return index;
		};
		std::vector<std::array<std::uint32_t, 3>> finer;
		for (const auto &f : faces)
		{
			if (!smooth)
			{
				finer.push_back(f);
				continue;
			}
			const std::uint32_t ab = middle(f[0], f[1]);
			const std::uint32_t bc = middle(f[1], f[2]);
			const std::uint32_t ca = middle(f[2], f[0]);
			finer.push_back({f[0], ab, ca});
			finer.push_back({f[1], bc, ab});
			finer.push_back({f[2], ca, bc});
			finer.push_back({ab, bc, ca});
		}
		Random random(seed);
		std::vector<Vec3> positions;
		for (const auto &p : points)
		{
			// One factor for all three axes moves a point along its line from the centre. A
			// roughness of 0.22 gives 0.78 to 1.22.
			const float scale = 1.0f + roughness * random.uniform(-1.0f, 1.0f);
			positions.push_back(Vec3{p.x * radii.x, p.y * radii.y, p.z * radii.z} * scale);
		}
		// Smooth normals from the jittered surface.
		std::vector<Vec3> normals(points.size());
		for (const auto &f : finer)
		{
			// Left at its full length, twice the triangle's area, so larger faces weigh more in
			// the average.
			const Vec3 n = (positions[f[1]] - positions[f[0]]).cross(positions[f[2]] - positions[f[0]]);
			for (const auto i : f)
			{
				normals[i] += n;
			}
		}
		const auto first = vertex_count();
		for (std::size_t i = 0; i < points.size(); ++i)
		{
			const Vec3 &p = points[i];
			const float u = mix(uv.u0, uv.u1, 0.5f + std::atan2(p.y, p.x) / (2.0f * pi));
			const float v = mix(uv.v0, uv.v1, 0.5f + 0.5f * p.z);
			Vec3 n = normals[i].normalized();
			if (n.dot(p) < 0.0f)
			{
				n = -n;
			}
			vertex(centre + positions[i], n, u, v);
		}
		for (const auto &f : finer)
		{
			triangle(first + f[0], first + f[1], first + f[2]);
		}
	}

	Q3dFile MeshBuilder::finish()
	{
		end_sub_mesh();
		return std::move(file);
	}

	namespace
	{
		const UvRect bark{0.0f, 0.0f, 0.25f, 1.0f};
		const UvRect needles{0.25f, 0.0f, 0.5f, 1.0f};
		const UvRect leaves{0.5f, 0.0f, 0.75f, 1.0f};
		const UvRect fronds{0.75f, 0.0f, 1.0f, 1.0f};
	}

	Q3dFile floor_tile_mesh(const std::string &material)
	{
		MeshBuilder mesh;
		mesh.begin(material);
		const Vec3 up{1.0f, 0.0f, 0.0f};
		std::uint32_t grid[3][3];
		for (int i = 0; i < 3; ++i)
		{
			for (int j = 0; j < 3; ++j)
			{
				// Local z runs along world x, local −y along world y.
				const float lz = 1.5f * static_cast<float>(i);
				const float ly = 1.5f - 1.5f * static_cast<float>(j);
				grid[i][j] = mesh.vertex({0.0f, ly, lz}, up, lz / 3.0f, (1.5f - ly) / 3.0f);
			}
		}
		for (int i = 0; i < 2; ++i)
		{
			for (int j = 0; j < 2; ++j)
			{
				mesh.triangle(grid[i][j], grid[i + 1][j], grid[i + 1][j + 1]);
				mesh.triangle(grid[i][j], grid[i + 1][j + 1], grid[i][j + 1]);
			}
		}
		return mesh.finish();
	}

	Q3dFile pine_mesh(float height, std::uint32_t seed)
	{
		Random random(seed);
		MeshBuilder mesh;
		mesh.begin("pine");
		// For a height of 5 the trunk is 1.1 and a layer 1.5, so the cones start at 1.1, 2.3 and
		// 3.5. Each is 1.875 tall and so overlaps the one above, and the trunk's extra 0.2 ends
		// inside the first.
		const float trunk = height * 0.22f;
		mesh.cylinder({0.0f, 0.0f, 0.0f}, 0.16f, trunk + 0.2f, 5, bark);
		const float layer = (height - trunk) / 2.6f;
		float base = trunk;
		float radius = height * 0.3f;
		for (int i = 0; i < 3; ++i)
		{
			mesh.cone({random.uniform(-0.05f, 0.05f), random.uniform(-0.05f, 0.05f), base},
				radius, layer * 1.25f, 7, needles);
			base += layer * 0.8f;
			radius *= 0.72f;
		}
		return mesh.finish();
	}

	Q3dFile broadleaf_mesh(float height, std::uint32_t seed)
	{
		MeshBuilder mesh;
		mesh.begin("broadleaf");
		// The trunk ends at the crown's middle, where the leaves hide it. A height of 6 gives a
		// crown of 1.8 centred at 4.2, with its top near 6.
		const float crown = height * 0.3f;
		mesh.cylinder({0.0f, 0.0f, 0.0f}, 0.2f, height - crown, 6, bark);
		mesh.blob({0.0f, 0.0f, height - crown}, {crown * 1.05f, crown * 1.05f, crown}, 0.18f, seed,
			leaves);
		return mesh.finish();
	}

	Q3dFile bush_mesh(std::uint32_t seed)
	{
		MeshBuilder mesh;
		mesh.begin("bush");
		mesh.blob({0.0f, 0.0f, 0.45f}, {0.8f, 0.7f, 0.55f}, 0.15f, seed, leaves, false);
		return mesh.finish();
	}

	Q3dFile fern_mesh(std::uint32_t seed)
	{
		Random random(seed);
		MeshBuilder mesh;
		mesh.begin("fern");
		for (int i = 0; i < 3; ++i)
		{
			// Steps of 60 degrees over half a turn are enough, since each blade reaches both ways
			// from the middle.
			const float angle = static_cast<float>(i) * pi / 3.0f + random.uniform(0.0f, 0.4f);
			const Vec3 d{std::cos(angle) * 0.7f, std::sin(angle) * 0.7f, 0.0f};
			const float h = random.uniform(0.6f, 0.9f);
			const Vec3 lean{d.y * 0.15f, -d.x * 0.15f, 0.0f};
			const Vec3 corners[4] = {-d, d, d + lean + Vec3{0.0f, 0.0f, h}, -d + lean + Vec3{0.0f, 0.0f, h}};
			mesh.double_quad(corners, fronds);
		}
		return mesh.finish();
	}

	Q3dFile rock_mesh(float size, std::uint32_t seed)
	{
		MeshBuilder mesh;
		mesh.begin("rock");
		mesh.blob({0.0f, 0.0f, size * 0.2f}, {size, size * 0.8f, size * 0.6f}, 0.22f, seed,
			UvRect{0.0f, 0.0f, 2.0f, 1.0f}, false);
		return mesh.finish();
	}

	Q3dFile house_mesh(float width, float depth, float wall_height, float roof_height)
	{
		MeshBuilder mesh;
		const float x = width * 0.5f;
		const float y = depth * 0.5f;
		const float h = wall_height;
		const float top = h + roof_height;
		mesh.begin("house_wall");
		// The front looks towards negative y, and the headings in place_houses count on that.
		const Vec3 front[4] = {{-x, -y, 0}, {x, -y, 0}, {x, -y, h}, {-x, -y, h}};
		const Vec3 back[4] = {{x, y, 0}, {-x, y, 0}, {-x, y, h}, {x, y, h}};
		const Vec3 right[4] = {{x, -y, 0}, {x, y, 0}, {x, y, h}, {x, -y, h}};
		const Vec3 left[4] = {{-x, y, 0}, {-x, -y, 0}, {-x, -y, h}, {-x, y, h}};
		mesh.quad(front, {});
		mesh.quad(back, {});
		// The gable ends show only a window and a corner post of the wall picture.
		mesh.quad(right, {0.62f, 0.0f, 1.0f, 1.0f});
		mesh.quad(left, {0.62f, 0.0f, 1.0f, 1.0f});
		for (const float side : {x, -x})
		{
			const Vec3 n{side > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f};
			const std::uint32_t a = mesh.vertex({side, -y, h}, n, 0.62f, 0.5f);
			const std::uint32_t b = mesh.vertex({side, y, h}, n, 1.0f, 0.5f);
			const std::uint32_t c = mesh.vertex({side, 0.0f, top}, n, 0.81f, 0.9f);
			mesh.triangle(a, b, c);
		}
		mesh.begin("house_roof");
		const float eave = 0.35f;
		// Lowers the eaves along the roof's own slope, so the roof still meets the wall tops: with
		// depth 6 and a roof of 2, 0.35 * 2 / 3 = 0.23.
		const float drop = eave * roof_height / y;
		const float rx = x + 0.25f;
		const Vec3 south[4] = {{-rx, -y - eave, h - drop}, {rx, -y - eave, h - drop}, {rx, 0.0f, top},
			{-rx, 0.0f, top}};
		const Vec3 north[4] = {{rx, y + eave, h - drop}, {-rx, y + eave, h - drop}, {-rx, 0.0f, top},
			{rx, 0.0f, top}};
		const float repeat = width / 2.0f;
		mesh.quad(south, {0.0f, 0.0f, repeat, 1.0f});
		mesh.quad(north, {0.0f, 0.0f, repeat, 1.0f});
		return mesh.finish();
	}

	Q3dFile fence_mesh()
	{
		MeshBuilder mesh;
		mesh.begin("fence");
		mesh.box({-0.07f, -0.07f, 0.0f}, {0.07f, 0.07f, 1.1f}, {0.0f, 0.0f, 0.1f, 1.0f});
		// The rails run 3 units from the post, one map tile, so pieces set tile by tile join into
		// a line.
		mesh.box({0.0f, -0.03f, 0.42f}, {3.0f, 0.03f, 0.54f}, {0.0f, 0.0f, 1.0f, 0.05f});
		mesh.box({0.0f, -0.03f, 0.82f}, {3.0f, 0.03f, 0.94f}, {0.0f, 0.0f, 1.0f, 0.05f});
		return mesh.finish();
	}

	Q3dFile lamp_post_mesh()
	{
		MeshBuilder mesh;
		mesh.begin("lamp");
		const UvRect iron{0.0f, 0.0f, 1.0f, 0.7f};
		// The parts stack without gaps: foot to 0.3, pole to 2.3, lantern to 2.75, cap to 3.05.
		// The lantern alone uses the part of the picture with v from 0.8 up.
		mesh.box({-0.16f, -0.16f, 0.0f}, {0.16f, 0.16f, 0.3f}, iron);
		mesh.cylinder({0.0f, 0.0f, 0.3f}, 0.06f, 2.0f, 6, iron);
		mesh.box({-0.2f, -0.2f, 2.3f}, {0.2f, 0.2f, 2.75f}, {0.0f, 0.8f, 1.0f, 1.0f});
		mesh.cone({0.0f, 0.0f, 2.75f}, 0.32f, 0.3f, 4, iron);
		return mesh.finish();
	}
}
