/*
 * Builds a small world of three meshes and their materials in memory, writes sample maps that use
 * it, and loads any map into it. load_sample_map keeps one SampleScene per combination of
 * switches; each owns a scene and shares with it the archive that holds the mesh files. A load
 * puts the map into that archive under a fixed name and then lets MapLoader read it from there.
 * The scenes are shared by all calls, so a returned scene shows a map only until the next load
 * with the same switches.
 */
#include "support/sample_world.hpp"

#include "support/fuzz_setup.hpp"

#include "formats/map_writer.hpp"
#include "formats/q3d_writer.hpp"
#include "loamwick/core/opengl_extension.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/mesh/mesh.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/simple_material.hpp"
#include "loamwick/world/map_loader.hpp"

#include <array>
#include <memory>

namespace loamwick::fuzz
{
	namespace
	{
		using formats::Q3dFile;
		using formats::Q3dVertex;

		// The texture coordinates repeat x and y, so in the floor, where x is 0 throughout, only v
		// varies.
		Q3dVertex vertex(float x, float y, float z)
		{
			Q3dVertex v;
			v.position = {x, y, z};
			v.u = x;
			v.v = y;
			return v;
		}

		/// 3 × 3 units in the local y-z plane, as the tile transform expects.
		Q3dFile floor()
		{
			Q3dFile file;
			file.vertices = {vertex(0, -1.5f, 0), vertex(0, 1.5f, 0), vertex(0, -1.5f, 3),
				vertex(0, 1.5f, 3)};
			file.indices = {0, 1, 3, 0, 3, 2};
			file.add_sub_mesh("water", 0, 6);
			return file;
		}

		// A square base of two triangles and four roof triangles that meet at (0, 0, 2). The 18
		// indices are split into 0 to 5 for "stone" and 6 to 17 for "roof"; the ranges have to
		// follow any change to the index list.
		Q3dFile house()
		{
			Q3dFile file;
			file.vertices = {vertex(-1, -1, 0), vertex(1, -1, 0), vertex(1, 1, 0), vertex(-1, 1, 0),
				vertex(0, 0, 2)};
			file.indices = {0, 1, 2, 0, 2, 3, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
			file.add_sub_mesh("stone", 0, 6);
			file.add_sub_mesh("roof", 6, 12);
			return file;
		}

		Q3dFile tree()
		{
			Q3dFile file;
			file.vertices = {vertex(-0.5f, 0, 0), vertex(0.5f, 0, 0), vertex(0, 0, 3)};
			file.indices = {0, 1, 2};
			file.add_sub_mesh("leaf", 0, 3);
			return file;
		}

		// Prefixes the name with "./", which the archive and mesh names in add_sample_world do not
		// carry. The angle goes into the z component of the rotation.
		formats::MapObject object(const std::string &name, float x, float y, float angle)
		{
			return {"./" + name, Vec3(x, y, 0.0f), Vec3(0.0f, 0.0f, angle)};
		}

		/// The meshes of the sample maps as files in the archive, and every material they and the
		/// tiles name, registered in the scene's managers.
		void add_sample_world(Scene &scene, MemoryArchive &archive)
		{
			auto &resources = scene.get_resources();
			auto &meshes = *resources.get_mesh_manager();
			const std::pair<const wchar_t *, Q3dFile> files[] = {
				{L"3dobjects/structures/wall1.q3d", floor()}, {L"3dobjects/house.q3d", house()},
				{L"3dobjects/tree.q3d", tree()}};
			// A mesh is registered under the very name its file has in the archive, and the file
			// is added before the mesh is given that file name.
			for (const auto &[name, file] : files)
			{
				archive.add(name, formats::write_q3d(file));
				meshes.create_mesh(name)->set_file_name(name);
			}
			// A mesh's materials are registered as its directory plus the sub-mesh name: "roof" in
			// 3dobjects/house.q3d needs "3dobjects/roof". A new sub-mesh or mesh directory needs
			// its own entry here.
			auto &materials = *resources.get_material_manager();
			for (const wchar_t *name : {L"water", L"reflection", L"tiles/tile1.bmp",
					 L"tiles/tile12.bmp", L"tiles/tile231.bmp", L"tiles/tile254.bmp",
					 L"3dobjects/structures/water", L"3dobjects/stone", L"3dobjects/roof",
					 L"3dobjects/leaf"})
			{
				materials.create_simple_material(name);
			}
		}

		const std::wstring map_name = L"maps/fuzz.gvx";

		struct SampleScene
		{
			// The archive joins the file system and the quality settings are made before the
			// meshes and materials are registered. Without the buffer object switch the allowed
			// extensions are left as the scene set them.
			explicit SampleScene(std::uint8_t switches) : archive(std::make_shared<MemoryArchive>())
			{
				scene.get_resources().get_file_system().add_archive(archive);
				auto &settings = scene.get_resources().get_quality_settings();
				if ((switches & buffer_objects_switch) != 0)
				{
					settings.set_allowed_extensions({OpenglExtensionType::arb_vertex_buffer_object});
				}
				settings.set_use_reflections((switches & reflections_switch) != 0);
				add_sample_world(scene, *archive);
			}

			Scene scene;
			std::shared_ptr<MemoryArchive> archive;
		};
	}

	std::vector<std::pair<std::string, std::string>> sample_maps()
	{
		formats::MapFile village;
		village.width = 4;
		village.height = 3;
		// Twelve tiles for 4 × 3. Only 1, 12, 231 and 254 have a numbered tile material in
		// add_sample_world; 0, 77 and 255 have none.
		village.tiles = {0, 1, 12, 231, 254, 255, 77, 1, 0, 0, 12, 12};
		// Two houses and two trees stand close together, while the last house lies at x = 3000,
		// far from the rest.
		village.objects = {object("3dobjects/house.q3d", 2, 2, 0),
			object("3dobjects/house.q3d", 5, 2, 90), object("3dobjects/tree.q3d", 4, 6, 0),
			object("3dobjects/tree.q3d", 4.5f, 6, 45), object("3dobjects/house.q3d", 3000, 10, 0)};
		village.lights = {{Vec3(3, 3, 4), Vec3(1, 0.5f, 0.25f)}, {Vec3(9, 1, 2), Vec3(4, 4, 2)}};

		// Same content as the village, differing only in the padding of its object and light
		// records.
		formats::MapFile padded = village;
		padded.object_padding = 8;
		padded.light_padding = 4;

		formats::MapFile wild;
		wild.width = 1;
		wild.height = 1;
		wild.tiles = {12};
		// A float still resolves steps of 1/16 at this size, so adding 1 keeps the two trees at
		// distinct positions.
		wild.objects = {object("3dobjects/tree.q3d", -1e6f, 1e6f, 720),
			object("3dobjects/tree.q3d", -1e6f + 1, 1e6f, -30)};
		wild.objects[0].rotation = Vec3(90, 45, 30);

		// Adds an object whose mesh is neither in the archive nor registered.
		formats::MapFile unknown = wild;
		unknown.objects.push_back(object("unknown.q3d", 0, 0, 0));

		formats::MapFile empty;
		return {{"village", formats::write_map(village)}, {"padded", formats::write_map(padded)},
			{"wild", formats::write_map(wild)}, {"unknown", formats::write_map(unknown)},
			{"empty", formats::write_map(empty)}};
	}

	Scene &load_sample_map(std::uint8_t switches, std::string_view map, bool static_instancing)
	{
		// Never destroyed: a scene's destructor at exit would outlive the logger it writes to.
		static auto &scenes = *new std::array<std::unique_ptr<SampleScene>, 4>();
		// Only these two bits choose the scene: switches 2 gives 1, 4 gives 2 and 6 gives 3, and
		// other bits are ignored.
		const std::size_t kind = ((switches & buffer_objects_switch) != 0 ? 1 : 0) +
			((switches & reflections_switch) != 0 ? 2 : 0);
		if (scenes[kind] == nullptr)
		{
			// If the construction throws, the slot stays empty and the next call tries again.
			scenes[kind] = std::make_unique<SampleScene>(switches);
		}
		SampleScene &sample = *scenes[kind];
		// The view is copied into a string of its own before the load. If the load throws, the
		// scene stays in its slot and serves the next map.
		sample.archive->add(map_name, std::string(map));
		MapLoader::load_map(sample.scene, map_name, static_instancing);
		return sample.scene;
	}
}
