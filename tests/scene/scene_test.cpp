/*
 * Checks a scene as its constructor leaves it, before any configuration is loaded: resource
 * managers of its own, empty containers and identity matrices. The library's start-up is judged by
 * the text of infos.log, where its lines must appear once however many scenes are built.
 */
#include "loamwick/resource/resource_manager.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/scene/frame_buffer_manager.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/shader_manager.hpp"
#include "loamwick/spatial/abstract_rstar_tree.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace loamwick;

namespace
{
	// Counts how often the part occurs. The search resumes one character after each hit, so
	// overlapping hits count too: "aa" is found twice in "aaa".
	std::size_t count_of(const std::string &text, const std::string &part)
	{
		std::size_t count = 0;
		for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		{
			++count;
		}
		return count;
	}
}

TEST(Scene, FirstSceneInitialisesTheLibraryOnceAndEachGetsItsManagers)
{
	const Scene first;
	const Scene second;
	const std::string log = test::read_file("infos.log");
	const std::string lines = "Using 'release' mode.\nUsing 'DDS Codec'.\nUsing 'J2k Codec'.\n"
							  "Using 'SDL Codec'.\nUsing 'dir'.\nUsing 'zip'.\n";
	// The lines are matched as one block, so their order counts as well. Counting the first line
	// alone then rules out a second start-up that logged something different after it.
	EXPECT_EQ(count_of(log, lines), 1u) << log;
	EXPECT_EQ(count_of(log, "Using 'release' mode."), 1u);

	for (const Scene *scene : {&first, &second})
	{
		const ResourceContext &resources = scene->get_resources();
		EXPECT_EQ(resources.get_material_manager()->get_list_name(), L"materials");
		EXPECT_EQ(resources.get_mesh_manager()->get_list_name(), L"meshs");
		EXPECT_EQ(resources.get_shader_manager()->get_list_name(), L"shaders");
		EXPECT_EQ(resources.get_texture_manager()->get_list_name(), L"textures");
		EXPECT_EQ(resources.get_frame_buffer_manager()->get_list_name(), L"frame-buffers");
		EXPECT_EQ(&resources.get_mesh_manager()->get_owner(), &resources);
	}
	// Two scenes share no mesh manager, so what one loads does not land in the other's.
	EXPECT_NE(first.get_resources().get_mesh_manager(), second.get_resources().get_mesh_manager());
}

TEST(Scene, StartsEmptyWithIdentityMatrices)
{
	const Scene scene;
	EXPECT_TRUE(scene.get_object_index().empty());
	EXPECT_EQ(scene.get_object_index().get_type(), 0u) << "a tree of boxes";
	EXPECT_TRUE(scene.get_objects().empty());
	EXPECT_FALSE(scene.get_sun());
	EXPECT_FALSE(scene.get_sky_box());
	EXPECT_EQ(scene.get_next_object_id(), 0u);
	EXPECT_EQ(scene.get_view(), Mat4::identity());
	EXPECT_EQ(scene.get_reflection_view(), Mat4::identity());
	EXPECT_EQ(scene.get_shader_data().shadow_matrix, Mat4::identity());
	EXPECT_EQ(scene.get_reflection_plane(), Vec4(0, 0, 1, 0.25f));
	const auto box = scene.get_bounding_box();
	EXPECT_EQ(box.min, Vec3());
	EXPECT_EQ(box.max, Vec3());
}
