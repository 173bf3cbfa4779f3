// import-mesh: models of the tools people use, turned into the world's meshes, materials and
// textures; real files from assimp-testmodels.
#include "third_party.hpp"
#include "world_support.hpp"

#include "loamwick/core/encoding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace loamwick::test;

namespace
{
	// One model and what its import must give. A vertex count of 0 or an empty material list means
	// that this value is not compared.
	struct ModelCase
	{
		const char *model;
		const char *name;
		std::size_t vertices;
		std::vector<std::string> materials;
		bool colours;
	};

	bool is_16_bit(const WorldMesh &mesh)
	{
		return mesh.tool.get_vertex_count() <= 65535;
	}

	loamwick::Vec3 position(const WorldMesh &mesh, std::uint32_t i)
	{
		return mesh.tool.get_value(loamwick::VertexElementSemanticType::position, i).xyz();
	}

	// Axis 0 is x, 1 is y and 2 is z; the position is widened to a Vec4 to be indexed by number. A
	// mesh without vertices returns the starting value, -1e30.
	float largest_coordinate(const WorldMesh &mesh, int axis)
	{
		float largest = -1e30f;
		for (std::uint32_t i = 0; i < mesh.tool.get_vertex_count(); ++i)
		{
			largest = std::max(largest, loamwick::Vec4(position(mesh, i), 0.0f)[axis]);
		}
		return largest;
	}
}

// Each sub-mesh of the mesh file has a material of the mesh's folder, each material a DDS
// texture that the world's lists register.
TEST(ImportMesh, WritesTheModelsMeshMaterialsAndTexturesUnderItsName)
{
	// A textured box has 24 vertices rather than 8, since each of its 6 faces keeps 4 corners of
	// its own.
	const ModelCase cases[] = {
		{"glTF2/BoxTextured-glTF/BoxTextured.gltf", "box", 24, {"Texture"}, false},
		{"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "embedded", 24, {"Texture"}, false},
		{"OBJ/spider.obj", "spider", 942, {"Skin", "HLeibTex", "BeinTex", "Augentex"}, false},
		{"OBJ/cube_with_vertexcolors.obj", "coloured", 0, {}, true},
	};
	ScopedDir dir;
	const auto models = assimp_models();
	ASSERT_FALSE(models.empty());
	// All cases go into this one world, so each needs its own name to keep its results apart from
	// the others'.
	const auto world = make_new_world(dir);
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.model);
		const ToolRun run = run_tool(dir, "import-mesh " + quoted(models / c.model) + " " + quoted(world) +
				" --name " + c.name);
		ASSERT_EQ(run.exit_code, 0) << run.err;
		const std::string mesh_name = std::string("3dobjects/") + c.name + "/" + c.name + ".q3d";
		const auto meshes = resource_names(world, "meshs.xml");
		// Exactly one entry: a missing registration and a double one both fail.
		EXPECT_EQ(std::count(meshes.begin(), meshes.end(), mesh_name), 1);
		const WorldMesh mesh = read_world_mesh(world, mesh_name);
		if (c.vertices != 0)
		{
			EXPECT_EQ(mesh.tool.get_vertex_count(), c.vertices);
		}
		EXPECT_TRUE(is_16_bit(mesh));
		// Checked in both directions: the bit must be set for the coloured model and clear for the
		// others.
		EXPECT_EQ((mesh.vertex_options & 0x08) != 0, c.colours) << "vertex colours where the model has them";
		std::vector<std::string> sub_meshes;
		for (const auto &sub_mesh : mesh.sub_meshes)
		{
			sub_meshes.push_back(loamwick::wstring_to_utf8(sub_mesh.material));
		}
		std::vector<std::string> expected;
		for (const auto &material : c.materials)
		{
			expected.push_back(std::string("3dobjects/") + c.name + "/" + material);
		}
		if (!expected.empty())
		{
			// The vectors are compared whole, so the order of the sub-meshes counts as well as
			// their names.
			EXPECT_EQ(sub_meshes, expected);
		}
		const auto materials = resource_names(world, "materials.xml");
		for (const auto &material : sub_meshes)
		{
			// ASSERT stops here because the texture lookups below need this entry to exist.
			ASSERT_EQ(std::count(materials.begin(), materials.end(), material), 1) << material;
			const std::string texture = resource_field(world, "materials.xml", material, "texture_name");
			EXPECT_TRUE(texture.starts_with(std::string("textures/") + c.name + "/")) << texture;
			// A DDS file begins with these four characters, the blank included, so this shows that
			// the picture was converted and not just copied under a new name.
			EXPECT_EQ(read_file(world / "data" / texture).substr(0, 4), "DDS ") << texture;
			EXPECT_EQ(resource_field(world, "textures.xml", texture, "file_name"), texture);
		}
	}
}

// A y-up model stands up in the z-up world: its +y turns to +z, its +z to -y; front faces stay
// front faces.
TEST(ImportMesh, TurnsAndScalesTheModelIntoTheWorldsAxes)
{
	// The largest coordinate expected on each axis after the import.
	struct AxisCase
	{
		const char *options;
		float x, y, z;
	};
	// By default (x, y, z) becomes (x, -z, y): the wedge's z of -0.5 gives y 0.5 and its apex at y
	// 2 gives z 2. With --up z the axes stay as they are, and --scale 3 multiplies the turned
	// values, giving 3, 1.5 and 6.
	const AxisCase cases[] = {
		{"", 1.0f, 0.5f, 2.0f},
		{"--up z", 1.0f, 2.0f, -0.5f},
		{"--scale 3", 3.0f, 1.5f, 6.0f},
	};
	ScopedDir dir;
	const auto world = make_new_world(dir);
	// Largest x 1, y 2 (the apex) and z -0.5, counter-clockwise seen from +z.
	dir.write("wedge.obj", "v 0 0 -0.5\nv 1 0 -0.5\nv 0 2 -0.5\nf 1 2 3\n");
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.options);
		// Without --name the mesh is called after the model file, hence the wedge folder below.
		// Each case imports over the one before, so the mesh read next must be the replaced one.
		const ToolRun run = run_tool(dir, "import-mesh wedge.obj " + quoted(world) + " " + c.options);
		ASSERT_EQ(run.exit_code, 0) << run.err;
		const WorldMesh mesh = read_world_mesh(world, "3dobjects/wedge/wedge.q3d");
		ASSERT_EQ(mesh.tool.get_vertex_count(), 3u);
		EXPECT_FLOAT_EQ(largest_coordinate(mesh, 0), c.x);
		EXPECT_FLOAT_EQ(largest_coordinate(mesh, 1), c.y);
		EXPECT_FLOAT_EQ(largest_coordinate(mesh, 2), c.z);
		const std::uint8_t *indices = mesh.indices->get_data();
		// Gives the position of the triangle's k-th corner by way of the index buffer, taking two
		// bytes per index; memcpy avoids any demand on the alignment of the data.
		auto corner = [&](int k) {
			std::uint16_t index = 0;
			std::memcpy(&index, indices + 2 * k, 2);
			return position(mesh, index);
		};
		// The cross product of two edges points to the side from which the corners run
		// counter-clockwise. For the default case (1, 0, 0) x (0, 0, 2) gives (0, -2, 0), which is
		// -y, where the model's +z has turned.
		const loamwick::Vec3 facing = (corner(1) - corner(0)).cross(corner(2) - corner(0));
		const loamwick::Vec3 normal = mesh.tool.get_value(loamwick::VertexElementSemanticType::normal, 0).xyz();
		EXPECT_GT(facing.dot(normal), 0.0f) << "the winding agrees with the normal";
	}
}

TEST(ImportMesh, ASecondImportOfANameReplacesEverythingTheFirstWrote)
{
	ScopedDir dir;
	const auto models = assimp_models();
	ASSERT_FALSE(models.empty());
	const auto world = make_new_world(dir);
	// The spider goes first because it leaves several materials, so anything the second import
	// fails to remove shows up below.
	ASSERT_EQ(run_tool(dir, "import-mesh " + quoted(models / "OBJ/spider.obj") + " " + quoted(world) +
						   " --name thing").exit_code, 0);
	const ToolRun second = run_tool(dir, "import-mesh " + quoted(models / "glTF2/BoxTextured-glTF/BoxTextured.gltf") +
			" " + quoted(world) + " --name thing");
	ASSERT_EQ(second.exit_code, 0) << second.err;

	// Keeps the names below one folder, in their order, so that other entries in the world's lists
	// do not disturb the comparison.
	auto under = [](const std::vector<std::string> &names, const std::string &prefix) {
		std::vector<std::string> found;
		std::copy_if(names.begin(), names.end(), std::back_inserter(found),
			[&](const std::string &name) { return name.starts_with(prefix); });
		return found;
	};
	EXPECT_EQ(under(resource_names(world, "meshs.xml"), "3dobjects/thing/"),
		std::vector<std::string>{"3dobjects/thing/thing.q3d"});
	EXPECT_EQ(under(resource_names(world, "materials.xml"), "3dobjects/thing/"),
		std::vector<std::string>{"3dobjects/thing/Texture"});
	EXPECT_EQ(under(resource_names(world, "textures.xml"), "textures/thing/"),
		std::vector<std::string>{"textures/thing/CesiumLogoFlat.dds"});
	// The lists alone would not reveal a stale file that no entry names any more, so the folder on
	// disk is read too.
	std::vector<std::string> files;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(world / "data/textures/thing"))
	{
		files.push_back(entry.path().filename().string());
	}
	EXPECT_EQ(files, std::vector<std::string>{"CesiumLogoFlat.dds"});
	// The box's 24 vertices, not the spider's 942.
	EXPECT_EQ(read_world_mesh(world, "3dobjects/thing/thing.q3d").tool.get_vertex_count(), 24u);
}

// The broken models of assimp-testmodels, a model whose data file is missing, and no model at
// all: a message naming the model, exit code 1, and a world exactly as it was.
TEST(ImportMesh, RefusesBrokenModelsAndLeavesTheWorldAsItWas)
{
	// Each text is a part of the expected message, looked for anywhere in it.
	const std::pair<const char *, const char *> cases[] = {
		{"invalid/empty.obj", "OBJ-file is too small"},
		{"invalid/malformed.obj", "Invalid face index"},
#if !defined(__SANITIZE_ADDRESS__)
		// Asks for 15 GiB. The tool caps its memory, which a sanitizer's reservations rule out.
		{"invalid/OutOfMemory.off", "GiB of memory an import may take"},
#endif
		{"invalid/empty.3ds", "cannot read the model"},
		{"glTF2/MissingBin/BoxTextured.gltf", "BoxTextured0.bin"},
		{"glTF2/IndexOutOfRange/AllIndicesOutOfRange.gltf", "cannot read the model"},
		{"OBJ/no-such-model.obj", "does not exist"},
	};
	ScopedDir dir;
	const auto models = assimp_models();
	ASSERT_FALSE(models.empty());
	const auto world = make_new_world(dir);
	// Taken once, before the first case: a change made by one refused import would also show in
	// the cases after it.
	const FileTree before = read_tree(world);
	for (const auto &[model, message] : cases)
	{
		SCOPED_TRACE(model);
		const ToolRun run = run_tool(dir, "import-mesh " + quoted(models / model) + " " + quoted(world));
		EXPECT_EQ(run.exit_code, 1);
		// The tool's own message must come first on the error stream, with no other output ahead
		// of it.
		EXPECT_TRUE(run.err.starts_with("loamwick-tool import-mesh: ")) << run.err;
		EXPECT_TRUE(contains(run.err, message)) << run.err;
		EXPECT_EQ(changed_files(before, read_tree(world)), std::vector<std::string>{});
	}
}
