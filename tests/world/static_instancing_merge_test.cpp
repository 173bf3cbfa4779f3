/*
 * Checks two calculations of static instancing without a scene. `merge` moves the triangles of
 * several meshes into one vertex and index buffer around a common centre, and `group_members`
 * first divides a cell's members so that 16-bit indices can address each group. The source meshes
 * are written as q3d bytes and read back by Q3dLoader, so they have the vertex layout of loaded
 * files. The grouping tests need only boxes and vertex counts.
 */
#include "world_test_support.hpp"

#include "formats/q3d_writer.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/mesh/q3d_loader.hpp"
#include "loamwick/world/static_instancing.hpp"

#include <gtest/gtest.h>

#include <cstring>

using namespace loamwick;
using test::failure_of;

namespace
{
	using S = VertexElementSemanticType;

	/// A unit square around the origin facing +z, two triangles in two sub-meshes.
	StaticInstancing::SourceMesh square()
	{
		formats::Q3dFile file;
		const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
		for (const auto &corner : corners)
		{
			formats::Q3dVertex v;
			v.position = {corner[0], corner[1], 0};
			// The length of 2 is deliberate: merged normals must come out with length 1.
			v.normal = {0, 0, 2};
			v.u = corner[0];
			v.v = corner[1];
			file.vertices.push_back(v);
		}
		file.indices = {0, 1, 2, 0, 2, 3};
		// The second triangle is listed first, so the merged indices show whether sub-meshes are
		// taken in their own order or in that of the index buffer.
		file.add_sub_mesh("stone", 3, 3);
		file.add_sub_mesh("stone", 0, 3);
		StaticInstancing::SourceMesh mesh;
		Q3dLoader loader(std::make_shared<MemorySource>(L"square.q3d", L"", formats::write_q3d(file)));
		loader.load(mesh.tool, mesh.index_buffer, mesh.sub_meshes);
		return mesh;
	}

	// The buffer's size is in bytes and an index takes two of them. This holds only for buffers
	// with 16-bit indices.
	std::vector<std::uint16_t> indices_of(const MemoryBuffer &buffer)
	{
		std::vector<std::uint16_t> indices(buffer.get_size() / 2);
		std::memcpy(indices.data(), buffer.get_data(), buffer.get_size());
		return indices;
	}

	/// A quarter turn about z, then a translation.
	constexpr StaticInstancing::Transform turned_at(float x, float y, float z)
	{
		// In rows, this makes x' = -y + tx and y' = x + ty, and z is only shifted.
		return {0, -1, 0, x, 1, 0, 0, y, 0, 0, 1, z};
	}
}

TEST(StaticInstancingMerge, MovesTheTrianglesIntoWorldSpaceAroundTheirCentre)
{
	const auto mesh = square();
	const StaticInstancing::Transform moved{1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0};
	const auto merged = StaticInstancing::merge({{&mesh, moved}, {&mesh, turned_at(110, 0, 4)}});

	EXPECT_EQ(merged.tool.get_vertex_count(), 8u);
	EXPECT_EQ(merged.tool.get_elements(), StaticInstancing::get_merged_format());
	EXPECT_EQ(merged.index_count, 12u);
	// Sub-meshes in order, the second square's indices moved by its first vertex.
	EXPECT_EQ(indices_of(*merged.index_buffer),
		(std::vector<std::uint16_t>{0, 2, 3, 0, 1, 2, 4, 6, 7, 4, 5, 6}));
	EXPECT_TRUE(test::boxes_near(merged.box, {{99, -1, 0}, {111, 1, 4}}));
	// The origin is the middle of the box: (99 + 111) / 2 = 105, 0, and (0 + 4) / 2 = 2.
	EXPECT_EQ(merged.origin, Vec3(105, 0, 2));

	// Positions are stored relative to the origin, so it has to be added back. Vertex 1 is stored
	// as (-4, -1, -2) and stands at (101, -1, 0).
	const auto world = [&](std::uint32_t i) {
		const Vec4 p = merged.tool.get_value(S::position, i);
		return Vec4(p.x + merged.origin.x, p.y + merged.origin.y, p.z + merged.origin.z, p.w);
	};
	EXPECT_EQ(world(1), Vec4(101, -1, 0, 1));
	// (1, −1, 0) turned a quarter about z is (1, 1, 0).
	EXPECT_EQ(world(5), Vec4(111, 1, 4, 1));
	// Normals are unit length and turn with the object (a float3 reads back with w = 1);
	// texture coordinates stay.
	EXPECT_EQ(merged.tool.get_value(S::normal, 0), Vec4(0, 0, 1, 1));
	EXPECT_EQ(merged.tool.get_value(S::normal, 6), Vec4(0, 0, 1, 1));
	// Vertex 5 is the second square's corner 1, whose texture coordinates are (1, -1).
	EXPECT_EQ(merged.tool.get_value(S::texture_coordinate_0, 5), Vec4(1, -1, 0, 1));
}

TEST(StaticInstancingMerge, TurnsNormalsWithTheObject)
{
	auto mesh = square();
	// The square's own normals lie on the axis of the turn and would not show it. This one points
	// along x with length 3, so it has to be both turned to y and shortened to 1.
	mesh.tool.set_value(S::normal, 0, {3, 0, 0, 0});
	const auto merged = StaticInstancing::merge({{&mesh, turned_at(0, 0, 0)}});
	const Vec4 normal = merged.tool.get_value(S::normal, 0);
	EXPECT_NEAR(normal.x, 0, 1e-6f);
	EXPECT_NEAR(normal.y, 1, 1e-6f);
	EXPECT_NEAR(normal.z, 0, 1e-6f);
}

TEST(StaticInstancingMerge, RefusesMoreVerticesThanSixteenBitIndicesAddress)
{
	StaticInstancing::SourceMesh big;
	big.tool = VertexTool(StaticInstancing::get_merged_format(), 40000);
	// The merge is refused on the vertex count alone, so the mesh needs no indices. The same mesh
	// listed twice counts twice: 2 · 40000 = 80000.
	big.index_buffer = std::make_shared<MemoryBuffer>(0);
	const StaticInstancing::Transform identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
	EXPECT_EQ(failure_of([&] { StaticInstancing::merge({{&big, identity}, {&big, identity}}); }),
		L"internal_error: Can`t merge 80000 vertices into static geometry with 16-bit indices.");
}

namespace
{
	using Groups = std::vector<std::vector<std::size_t>>;

	/// Boxes of 2 × 2 × 2 units centred on the points, each holding `vertices` vertices.
	std::vector<StaticInstancing::GroupMember> members_at(
		const std::vector<std::pair<float, float>> &points, std::uint32_t vertices)
	{
		std::vector<StaticInstancing::GroupMember> members;
		for (const auto &[x, y] : points)
		{
			members.push_back({{{x - 1, y - 1, -1}, {x + 1, y + 1, 1}}, vertices});
		}
		return members;
	}

	// The group must have at least one member, because the box starts from the first one's.
	AxisAlignedBox box_of(const std::vector<StaticInstancing::GroupMember> &members,
		const std::vector<std::size_t> &group)
	{
		AxisAlignedBox box = members[group.front()].box;
		for (const std::size_t k : group)
		{
			box.merge(members[k].box);
		}
		return box;
	}
}

TEST(StaticInstancingGroups, KeepsMembersWithinTheLimitInOneGroupInListOrder)
{
	// Far apart and out of spatial order, but 3 × 21845 is exactly the limit.
	const auto members = members_at({{500, 0}, {0, 0}, {250, 900}}, 21845);
	EXPECT_EQ(StaticInstancing::group_members(members), (Groups{{0, 1, 2}}));
	// No members give no groups, not one empty group.
	EXPECT_TRUE(StaticInstancing::group_members({}).empty());
}

TEST(StaticInstancingGroups, CutsAGridOverTheLimitIntoCompactGroups)
{
	// A 4 × 3 grid listed column by column with the columns out of order, 240 000 vertices.
	std::vector<std::pair<float, float>> points;
	// The indices follow this order: 0-2 are the column at x = 20, 3-5 at x = 0, 6-8 at x = 30 and
	// 9-11 at x = 10.
	for (const float x : {20.0f, 0.0f, 30.0f, 10.0f})
	{
		for (const float y : {0.0f, 10.0f, 20.0f})
		{
			points.push_back({x, y});
		}
	}
	const auto members = members_at(points, 20000);
	// The cut across x leaves 120 000 vertices on each side, still too many. Within a half, either
	// cut across y gives 40 000 against 80 000 and the first is taken; the 80 000 are then cut
	// once more into two columns.
	const Groups groups = StaticInstancing::group_members(members);

	// Halved across x between columns 0–10 and 20–30, then each half into its first row and
	// the two columns of the other rows.
	EXPECT_EQ(groups, (Groups{{3, 9}, {4, 5}, {10, 11}, {0, 6}, {1, 2}, {7, 8}}));
	// Counts how often each member turns up. It must be exactly once, so that no object is lost or
	// drawn twice.
	std::vector<int> times_grouped(members.size());
	AxisAlignedBox all = box_of(members, groups.front());
	for (std::size_t g = 0; g < groups.size(); ++g)
	{
		EXPECT_TRUE(std::is_sorted(groups[g].begin(), groups[g].end()));
		EXPECT_LE(groups[g].size() * 20000, StaticInstancing::max_vertices);
		for (const std::size_t k : groups[g])
		{
			++times_grouped[k];
		}
		all.merge(box_of(members, groups[g]));
		for (std::size_t h = g + 1; h < groups.size(); ++h)
		{
			// Each group's box must stay clear of all the others, which is what makes the groups
			// compact.
			EXPECT_FALSE(box_of(members, groups[g]).intersects(box_of(members, groups[h])))
				<< g << " and " << h;
		}
	}
	EXPECT_EQ(times_grouped, std::vector<int>(members.size(), 1));
	EXPECT_TRUE(test::boxes_near(all, {{-1, -1, -1}, {31, 21, 1}}));
}

TEST(StaticInstancingGroups, CutsByVerticesAndInListOrderWhereNoPlaneSeparates)
{
	struct Case
	{
		const char *name;
		std::vector<StaticInstancing::GroupMember> members;
		Groups expected;
	};
	auto uneven = members_at({{0, 0}, {10, 0}, {20, 0}, {30, 0}}, 10000);
	// The total is 90 000. The cut goes where the vertices, not the members, are divided most
	// evenly: 30 000 against 60 000, which leaves three members on one side and one on the other.
	uneven[3].vertex_count = 60000;
	const Case cases[] = {
		{"one place", members_at({{5, 5}, {5, 5}, {5, 5}, {5, 5}}, 30000), {{0, 1}, {2, 3}}},
		{"one heavy end", uneven, {{0, 1, 2}, {3}}},
		{"along y", members_at({{0, 30}, {0, 0}, {0, 20}, {0, 10}}, 30000), {{1, 3}, {0, 2}}},
	};
	// Where all boxes coincide, the list itself is halved, 60 000 vertices each. Along y the
	// members sort as 1, 3, 2, 0, so the lower pair comes first, but inside a group the indices go
	// back to list order: {0, 2}, not {2, 0}.
	for (const auto &c : cases)
	{
		EXPECT_EQ(StaticInstancing::group_members(c.members), c.expected) << c.name;
	}
}
