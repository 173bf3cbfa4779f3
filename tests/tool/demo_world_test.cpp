/*
 * Checks a generated demo world from both ends: two runs of the writer must give the same bytes,
 * and the world that test::built_demo_world() names must read back with enough terrain, objects,
 * lights, meshes and textures. The first test writes its own two worlds into scoped directories.
 * The others share a fixture that opens the built world as engine resources, and they reach its
 * content through that one ResourceContext: by the file system for raw files and the map, by the
 * managers for materials, meshes and textures. Content is mostly held to minimum counts, so the
 * world can grow, while merged vertices have an upper limit.
 */
#include "demo_world_support.hpp"
#include "world_support.hpp"

#include "formats/demo_world.hpp"
#include "loamwick/core/encoding.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/image/dds_image.hpp"
#include "loamwick/image/file_texture.hpp"
#include "loamwick/image/image_loader.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/mesh/mesh.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/world/map_loader.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

using namespace loamwick;
using namespace loamwick::formats::demo;
using test::DemoResources;

namespace
{
	// Gives the bytes the engine's file system resolves the name to, which need not be those of
	// the file in the world's directory; the archive test relies on that difference.
	std::string bytes_of(ResourceContext &context, const std::wstring &name)
	{
		auto source = context.get_file_system().get_data_source(name);
		std::string bytes(source->get_size(), '\0');
		source->read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
		return bytes;
	}

	using MapContents = test::WorldMap;

	MapContents read_map(ResourceContext &context)
	{
		return test::read_map(context.get_file_system().get_data_source(L"maps/startmap.gvx"));
	}

	// Counts placed objects, not distinct meshes, and matches anywhere in the name, so one part
	// covers all variants whose path contains it.
	std::size_t count_containing(const MapContents &map, const std::wstring &part)
	{
		return std::count_if(map.objects.begin(), map.objects.end(),
			[&](const auto &o) { return o.mesh_name.find(part) != std::wstring::npos; });
	}
}

TEST(DemoWorld, IsWrittenTheSameEveryTime)
{
	test::ScopedDir first("first-");
	test::ScopedDir second("second-");
	const DemoSummary a = write_demo_world(first.path(), {true});
	const DemoSummary b = write_demo_world(second.path(), {true});
	// Compared first and with ASSERT, because the loop below takes its names from the first world
	// alone and would miss a file that only the second one has.
	ASSERT_EQ(a.files, b.files);
	for (const auto &[name, size] : a.files)
	{
		SCOPED_TRACE(name);
		EXPECT_EQ(test::read_file(first.path() / name), test::read_file(second.path() / name));
	}
}

// The full world as the build writes it, read back with the engine's own readers.
class FullDemoWorld : public testing::Test
{
protected:
	DemoResources resources{test::built_demo_world(), "low"};
	// Refers into resources, so it has to stay declared after it: members are initialised in the
	// order of their declaration.
	ResourceContext &context = resources.context();
};

TEST_F(FullDemoWorld, StartMapIsAVillageByALake)
{
	const MapContents map = read_map(context);
	EXPECT_GE(map.header.width, 64u);
	EXPECT_GE(map.header.height, 64u);

	std::map<std::uint8_t, std::size_t> tiles;
	for (const std::uint8_t t : map.tiles)
	{
		++tiles[t];
	}
	const auto materials = context.get_material_manager<MaterialManager>();
	std::size_t ground_kinds = 0;
	std::size_t lowered = 0;
	for (const auto &[tile, count] : tiles)
	{
		// Water and empty cells are no ground kinds, and no material is asked for them.
		if (tile == MapLoader::water_tile || tile == MapLoader::no_tile)
		{
			continue;
		}
		SCOPED_TRACE(static_cast<int>(tile));
		EXPECT_TRUE(materials->has_resource(MapLoader::get_tile_material_name(tile)));
		++ground_kinds;
		// Adds cells, not kinds: one lowered tile used 15 times adds 15.
		lowered += tile >= MapLoader::first_lowered_tile ? count : 0;
	}
	EXPECT_GE(ground_kinds, 5u);
	// A map without water makes operator[] insert a zero here, so the check fails cleanly instead
	// of reading a missing entry.
	EXPECT_GE(tiles[MapLoader::water_tile], 100u) << "a lake";
	EXPECT_GT(lowered, 20u);

	EXPECT_GE(map.objects.size(), 3000u);
	for (const auto *kind : {L"nature/pine", L"nature/oak", L"nature/bush", L"nature/fern",
			 L"nature/rock", L"structures/house", L"structures/fence", L"structures/lamppost"})
	{
		SCOPED_TRACE(wstring_to_utf8(kind));
		EXPECT_GE(count_containing(map, kind), 10u);
	}

	// Every light hangs in a lamp post's lantern; the lamps stand apart.
	EXPECT_GE(map.lights.size(), 30u);
	for (const auto &light : map.lights)
	{
		// The post must stand within 0.01 of the light in plan, and the light more than 2.3 above
		// the post's own position; height is tested separately because hypot sees only x and y.
		const bool in_a_lamp = std::any_of(map.objects.begin(), map.objects.end(), [&](const auto &o) {
			return o.mesh_name.ends_with(L"lamppost.q3d") &&
				std::hypot(o.position.x - light.position.x, o.position.y - light.position.y) < 0.01f &&
				light.position.z > o.position.z + 2.3f;
		});
		EXPECT_TRUE(in_a_lamp) << light.position.x << ", " << light.position.y;
	}
}

TEST_F(FullDemoWorld, MeshesLoadAndStaticInstancingCanMergeThem)
{
	const MapContents map = read_map(context);
	const auto meshes = context.get_mesh_manager<MeshManager>();
	const auto materials = context.get_material_manager<MaterialManager>();
	std::map<std::wstring, std::size_t> placed;
	for (const auto &o : map.objects)
	{
		++placed[o.mesh_name];
	}

	std::map<std::wstring, std::size_t> vertices_per_material;
	std::map<std::wstring, std::size_t> objects_per_material;
	bool two_materials = false;
	for (const auto &resource : meshes->get_resources())
	{
		SCOPED_TRACE(wstring_to_utf8(resource->get_name()));
		const auto mesh = std::dynamic_pointer_cast<Mesh>(resource);
		ASSERT_TRUE(mesh);
		mesh->load();
		ASSERT_FALSE(mesh->get_sub_meshes().empty());
		for (const auto &sub_mesh : mesh->get_sub_meshes())
		{
			EXPECT_TRUE(materials->has_resource(sub_mesh.material)) << wstring_to_utf8(sub_mesh.material);
		}
		// A mesh that no object places gets 0 here and so adds nothing to the sums below.
		const std::size_t count = placed[mesh->get_name()];
		// Only meshes of a single material enter the sums. Each placed copy counts with all its
		// vertices: 300 objects of 200 vertices make 60000, which fits, while 330 make 66000,
		// which does not.
		if (mesh->get_sub_meshes().size() == 1)
		{
			vertices_per_material[mesh->get_sub_meshes()[0].material] += count * mesh->get_vertex_count();
			objects_per_material[mesh->get_sub_meshes()[0].material] += count;
		}
		else
		{
			// The house must be placed on the map; one that is merely registered does not count.
			two_materials = two_materials || (count > 0 && mesh->get_name().find(L"house") != std::wstring::npos);
		}
	}
	EXPECT_TRUE(two_materials) << "houses of wall and roof";
	// The map lies in one cell of the merge grid: each material's merged mesh needs 16-bit indices.
	for (const auto &[material, vertices] : vertices_per_material)
	{
		SCOPED_TRACE(wstring_to_utf8(material));
		EXPECT_LE(vertices, 65535u);
	}
	EXPECT_GE(std::count_if(objects_per_material.begin(), objects_per_material.end(),
				  [](const auto &entry) { return entry.second >= 300; }),
		4) << "many objects share a material";
}

TEST_F(FullDemoWorld, TexturesComeInEveryFormatTheEngineReads)
{
	std::set<std::string> kinds;
	const auto textures = context.get_texture_manager<TextureManager>();
	for (const auto &resource : textures->get_resources())
	{
		const auto texture = std::dynamic_pointer_cast<FileTexture>(resource);
		if (!texture)
		{
			continue; // the render textures of the frame buffers
		}
		SCOPED_TRACE(wstring_to_utf8(texture->get_file_name()));
		const auto image = ImageLoader::get().load(texture->get_file_name(),
			texture->get_formats().front(), context.get_file_system());
		ASSERT_TRUE(image);
		EXPECT_GE(image->get_width(), 64u);
		const std::wstring file = texture->get_file_name();
		if (const auto *dds = dynamic_cast<const DdsImage *>(image.get()))
		{
			const std::uint32_t fourcc = dds->get_header().fourcc;
			// The code's four bytes are read in memory order, which spells the name on a
			// little-endian machine; the length is given because no terminator follows them. A
			// zero code is listed as packed.
			kinds.insert(fourcc == 0 ? "DDS packed" : "DDS " + std::string(reinterpret_cast<const char *>(&fourcc), 4));
			if (dds->get_face_count() == 6)
			{
				// Added besides the format's own entry, so a cube map contributes two kinds.
				kinds.insert("cube map");
			}
		}
		else
		{
			// The extension keeps its dot, so a .png file gives "SDL Image .png", as the expected
			// set spells it.
			kinds.insert(wstring_to_utf8(image->get_name() + L" " + file.substr(file.rfind(L'.'))));
		}
	}
	const std::set<std::string> expected = {"DDS DXT1", "DDS DXT5", "DDS ATI1", "DDS ATI2",
		"DDS packed", "cube map", "SDL Image .png", "SDL Image .bmp", "SDL Image .tga",
		"J2kImage .jp2"};
	// std::includes needs both ranges sorted, which std::set provides. Further kinds may be
	// present; only missing ones fail.
	EXPECT_TRUE(std::includes(kinds.begin(), kinds.end(), expected.begin(), expected.end()))
		<< "found: " << testing::PrintToString(kinds);
}

TEST_F(FullDemoWorld, UpdateArchiveOverridesFilesOfTheDirectory)
{
	const std::filesystem::path world = test::built_demo_world();
	std::size_t overridden = 0;
	for (const auto &name : {"textures/sand.png", "textures/water.dds", "textures/sky.dds"})
	{
		SCOPED_TRACE(name);
		// Read straight from disk, past the engine's file system, to have something to compare its
		// answer with.
		const std::string in_directory = test::read_file(world / "data" / name);
		// An empty string here would let the inequality below pass without showing anything.
		ASSERT_FALSE(in_directory.empty());
		const std::string seen = bytes_of(context, utf8_to_wstring(name));
		EXPECT_NE(seen, in_directory);
		overridden += seen != in_directory;
	}
	EXPECT_EQ(overridden, 3u);
}

TEST_F(FullDemoWorld, HeightMapMakesHillsAndValleys)
{
	const auto image = ImageLoader::get().load(L"terrain/map.dds", TextureFormatType::la8,
		context.get_file_system());
	ASSERT_GE(image->get_width(), 257u);
	ASSERT_GE(image->get_height(), 257u);
	const auto *texels = static_cast<const std::uint8_t *>(image->get_data(0));
	const std::size_t pixels = static_cast<std::size_t>(image->get_width()) * image->get_height();
	// The loop below steps two bytes per texel without regard to rows, so the size must match
	// exactly: 257 x 257 texels take 132098 bytes.
	ASSERT_EQ(image->get_size(0), pixels * 2) << "rows without padding";
	// Each minimum starts at the top of the range and each maximum at the bottom, so the first
	// texel replaces them.
	std::uint8_t low = 255, high = 0, least_rock = 255, most_rock = 0;
	for (std::size_t i = 0; i < pixels; ++i)
	{
		low = std::min(low, texels[2 * i]);
		high = std::max(high, texels[2 * i]);
		least_rock = std::min(least_rock, texels[2 * i + 1]);
		most_rock = std::max(most_rock, texels[2 * i + 1]);
	}
	// Both bytes are promoted to int before the subtraction. A difference of 200 out of 255 is
	// about 25 of the 32 units.
	EXPECT_GE(high - low, 200) << "a height range of most of the 32 units";
	EXPECT_EQ(least_rock, 0) << "grass somewhere";
	EXPECT_GE(most_rock, 200) << "bare rock somewhere";
}
