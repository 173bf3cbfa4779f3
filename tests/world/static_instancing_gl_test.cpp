/*
 * Places objects in a scene, runs StaticInstancing on it and checks which of them give way to
 * merged objects. The scene is updated before the build, which works from the objects' bounding
 * boxes and visibility, and again after it, before the results are read. Merged objects are told
 * from ordinary ones by their mesh name, and the log shows how many meshes were merged for each
 * shared material.
 */
#include "world_fixture.hpp"
#include "world_test_support.hpp"

#include "loamwick/mesh/hardware_mesh.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/world/static_instancing.hpp"

#include <gtest/gtest.h>

using namespace loamwick;
using test::failure_of;

namespace
{
	class StaticInstancingGlTest : public test::WorldTest
	{
	protected:
		void SetUp() override
		{
			WorldTest::SetUp();
			add_material(L"stone");
			add_material(L"moss");
			add_mesh("rock.q3d", test::make_plate("stone"));
		}

		// The transform only moves the object; its elements 3 and 7 are x and y. Each character of
		// the name is widened by itself, so this works for plain ASCII names only. The returned
		// pointer keeps the object alive after the build has taken it out of the scene, so tests
		// can still question it.
		ObjectSharedPtr place(const std::string &mesh, float x, float y, bool visible = true)
		{
			const Object::Transform transform{1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0};
			const auto object = scene->add_object(std::wstring(mesh.begin(), mesh.end()), transform);
			object->set_visible(visible);
			return object;
		}

		/// Static instancing between the two updates of a map load.
		void build()
		{
			scene->update();
			StaticInstancing().build(*scene);
			scene->update();
		}

		std::vector<ObjectSharedPtr> merged_objects() const
		{
			std::vector<ObjectSharedPtr> result;
			for (const auto &object : objects_by_id())
			{
				// Objects built by static instancing are recognised by this fixed mesh name.
				if (object->get_mesh()->get_name() == L"static geometry")
				{
					result.push_back(object);
				}
			}
			return result;
		}

		// Counts occurrences anywhere in the text, not only whole lines, so a test can also pass
		// just the beginning of a line.
		static std::size_t count_lines(const std::string &text, const std::string &line)
		{
			std::size_t count = 0;
			for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
			{
				++count;
			}
			return count;
		}
	};
}

TEST_F(StaticInstancingGlTest, MergesTwoNearObjectsIntoOneInWorldSpace)
{
	const auto a = place("rock.q3d", 0, 0);
	const auto b = place("rock.q3d", 10, 0);
	scene->update();
	// The common box is taken before the build, while both objects are still in the scene. The
	// merged object has to cover the same space.
	AxisAlignedBox together = a->get_bounding_box();
	together.merge(b->get_bounding_box());
	const test::LogMark log;
	StaticInstancing().build(*scene);
	scene->update();

	const auto objects = objects_by_id();
	ASSERT_EQ(objects.size(), 1u);
	const Object &merged = *objects[0];
	// The two rocks took ids 0 and 1, so the merged object gets the next one.
	EXPECT_EQ(merged.get_id(), 2u);
	EXPECT_TRUE(merged.is_visible());
	EXPECT_EQ(material_of(merged), L"stone");
	const auto &mesh = *merged.get_mesh();
	EXPECT_NE(dynamic_cast<const MemoryMesh *>(&mesh), nullptr);
	// Two plates of 4 vertices and 6 indices each give 8 vertices and 12 indices, and the highest
	// index is 7.
	EXPECT_EQ(mesh.get_vertex_count(), 8u);
	ASSERT_EQ(mesh.get_sub_meshes().size(), 1u);
	const SubMesh &sub_mesh = mesh.get_sub_meshes()[0];
	EXPECT_EQ(sub_mesh.count, 12u);
	EXPECT_EQ(sub_mesh.offset, 0u);
	EXPECT_EQ(sub_mesh.min_index, 0u);
	EXPECT_EQ(sub_mesh.max_index, 7u);
	// The merged mesh names no material of its own; the object carries "stone" instead.
	EXPECT_EQ(sub_mesh.material, L"");
	EXPECT_TRUE(test::boxes_near(merged.get_bounding_box(), together));
	EXPECT_FALSE(a->is_visible());
	EXPECT_FALSE(b->is_visible());
	EXPECT_EQ(scene->get_visible_objects().size(), 1u);
	// The beginning of the line occurs once, so one material was handled. The next check shows
	// that this single line is the one reporting 2 meshes.
	EXPECT_EQ(count_lines(log.added(), "Static instancing "), 1u);
	EXPECT_EQ(count_lines(log.added(), "Static instancing 2 meshs.\n"), 1u);
}

TEST_F(StaticInstancingGlTest, BuildsBufferObjectMeshesWhenTheyAreAllowed)
{
	allow_buffer_objects();
	add_mesh("pebble.q3d", test::make_plate("stone"));
	place("pebble.q3d", 0, 0);
	place("pebble.q3d", 5, 5);
	build();
	const auto merged = merged_objects();
	ASSERT_EQ(merged.size(), 1u);
	// Without the permission given above, the merged mesh is a MemoryMesh, as in the test before.
	EXPECT_NE(std::dynamic_pointer_cast<HardwareMesh>(merged[0]->get_mesh()), nullptr);
}

TEST_F(StaticInstancingGlTest, KeepsFarObjectsHiddenOnesAndOtherMaterialsApart)
{
	formats::Q3dFile two_materials = test::make_plate("stone");
	two_materials.sub_meshes.clear();
	// The plate's six indices are split in half, one triangle for each material. Objects with two
	// materials are not merged, even with a near copy of themselves.
	two_materials.add_sub_mesh("stone", 0, 3);
	two_materials.add_sub_mesh("moss", 3, 3);
	add_mesh("mixed.q3d", two_materials);
	add_mesh("lonely.q3d", test::make_plate("moss"));

	const auto far_a = place("rock.q3d", 0, 0);
	// Cells are 1024 units wide, so this rock lands in column 2 and the first one in column 0.
	const auto far_b = place("rock.q3d", 3000, 0);
	const auto mixed_a = place("mixed.q3d", 1, 1);
	const auto mixed_b = place("mixed.q3d", 2, 2);
	// This rock stands close to the first one and shares its mesh, so it would be merged with it
	// if it were visible.
	const auto hidden = place("rock.q3d", 4, 0, false);
	const test::LogMark log;
	build();

	// The rocks 3000 apart land in different cells; nothing is merged.
	EXPECT_TRUE(merged_objects().empty());
	EXPECT_EQ(scene->get_objects().size(), 5u);
	EXPECT_TRUE(far_a->is_visible());
	EXPECT_FALSE(hidden->is_visible());
	EXPECT_EQ(scene->get_objects().at(hidden->get_id()), hidden);
	// "stone" and "moss" are shared; "lonely" is held by no object at all.
	EXPECT_EQ(count_lines(log.added(), "Static instancing 0 meshs.\n"), 2u);
}

TEST_F(StaticInstancingGlTest, SplitsACellThatSixteenBitIndicesCannotAddressIntoCompactGroups)
{
	// 20 000 vertices each on a 3 × 2 grid, listed so that runs in list order would straddle
	// the columns: only a column of two fits into one merged mesh.
	add_mesh("strip.q3d", test::make_plate("stone", -1, -1, 1, 1, 0, 9999));
	const std::pair<float, float> points[] = {{0, 0}, {20, 10}, {10, 0}, {0, 10}, {20, 0}, {10, 10}};
	std::vector<ObjectSharedPtr> strips;
	for (const auto &[x, y] : points)
	{
		// All six share one cell and one material, but 6 · 20 000 = 120 000 vertices are more than
		// one merged mesh can hold.
		strips.push_back(place("strip.q3d", x, y));
	}
	// A mesh with 32-bit indices is never merged.
	add_mesh("big.q3d", test::make_plate("stone", -1, -1, 1, 1, 0, 35000));
	// The two stand near each other and use the same material, so the size of their indices is the
	// only thing that keeps them apart.
	const std::vector<ObjectSharedPtr> bigs{place("big.q3d", 30, 0), place("big.q3d", 40, 0)};
	scene->update();
	AxisAlignedBox all_strips = strips.front()->get_bounding_box();
	for (const auto &strip : strips)
	{
		all_strips.merge(strip->get_bounding_box());
	}
	const test::LogMark log;
	StaticInstancing().build(*scene);
	scene->update();

	const auto merged = merged_objects();
	ASSERT_EQ(merged.size(), 3u);
	AxisAlignedBox all_merged = merged.front()->get_bounding_box();
	for (std::size_t g = 0; g < merged.size(); ++g)
	{
		EXPECT_EQ(merged[g]->get_mesh()->get_vertex_count(), 40000u);
		const AxisAlignedBox box = merged[g]->get_bounding_box();
		// One strip is 2 units wide, so a merged box of the same width holds a single column. A
		// group reaching across columns would be at least 12 wide.
		EXPECT_FLOAT_EQ(box.max.x - box.min.x, 2.0f);
		all_merged.merge(box);
		for (std::size_t h = g + 1; h < merged.size(); ++h)
		{
			EXPECT_FALSE(box.intersects(merged[h]->get_bounding_box())) << g << " and " << h;
		}
	}
	EXPECT_TRUE(test::boxes_near(all_merged, all_strips));
	// Three merged objects have replaced the six strips, and the two big ones are still there.
	EXPECT_EQ(scene->get_objects().size(), 5u);
	for (const auto &strip : strips)
	{
		EXPECT_EQ(scene->get_objects().count(strip->get_id()), 0u);
	}
	for (const auto &big : bigs)
	{
		EXPECT_EQ(scene->get_objects().count(big->get_id()), 1u);
		EXPECT_TRUE(big->is_visible());
	}
	EXPECT_EQ(count_lines(log.added(), "Static instancing "), 1u);
	// There is one line for the material, however many groups it was cut into, and the big meshes
	// are not counted in it.
	EXPECT_EQ(count_lines(log.added(), "Static instancing 6 meshs.\n"), 1u);
}

TEST_F(StaticInstancingGlTest, AMeshWithoutAFileFailsAndLeavesTheCellAsItWas)
{
	const auto made = std::make_shared<MemoryMesh>(L"made in code", &scene->get_resources());
	formats::Q3dFile plate = test::make_plate("stone");
	add_mesh("template.q3d", plate);
	const auto from_file = scene->get_resources().get_mesh_manager()->get_mesh(L"template.q3d");
	// The mesh from the file only lends its vertices, indices and sub-meshes, and use() comes
	// before they are read. The casts below need the manager to hand out a MemoryMesh, so this
	// test does not allow buffer objects.
	from_file->use();
	const Object::Transform identity = Object::identity_transform;
	made->set_data(VertexTool(from_file->get_elements(),
					   std::dynamic_pointer_cast<MemoryMesh>(from_file)->get_vertex_buffers(), 4),
		std::dynamic_pointer_cast<MemoryMesh>(from_file)->get_index_buffer(), from_file->get_sub_meshes());
	const auto object = scene->add_object(made, identity, {L"stone"});
	object->set_visible(true);
	// A lone object would not be merged. The rock provides the second "stone" object in the same
	// cell that makes the build try.
	place("rock.q3d", 1, 0);
	scene->update();
	EXPECT_EQ(failure_of([&] { StaticInstancing().build(*scene); }),
		L"invalid_parameter: Can`t merge object " + std::to_wstring(object->get_id()) +
			L" into static geometry, because its mesh 'made in code' has no mesh file.");
	// The exception comes before the scene is touched: neither object is taken out and no merged
	// one is added.
	EXPECT_EQ(scene->get_objects().size(), 2u);
	EXPECT_TRUE(merged_objects().empty());
}
