/*
 * Checks the sky box without drawing anything, by reading back its mesh, transforms, colours and
 * materials. A fixture ties a material manager and a mesh manager to one context, and the tests
 * register materials there by name before they call create_sky_box, which looks them up: the sky's
 * own name is required, while the names ending in "night" and "ground" are optional. The tests
 * then move the camera or switch the daylight and compare the state that results.
 */
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/sky_box.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/simple_material.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

using namespace loamwick;

namespace
{
	using S = VertexElementSemanticType;

	class SkyBoxTest : public testing::Test
	{
	protected:
		SkyBoxTest()
		{
			// Creating a sky box also creates a light buffer, and materials get theirs from the
			// installed factory.
			install_light_buffer_factory();
			context.set_material_manager(materials);
			context.set_mesh_manager(meshes);
		}

		// Declared before the managers because both are built from it, and members are initialised
		// in the order of declaration.
		ResourceContext context;
		std::shared_ptr<MaterialManager> materials = std::make_shared<MaterialManager>(context);
		std::shared_ptr<MeshManager> meshes = std::make_shared<MeshManager>(context);
	};
}

TEST_F(SkyBoxTest, CubeOfEightVerticesWithUnitDirections)
{
	materials->create_simple_material(L"sky box");
	const auto sky_box = create_sky_box(L"sky box", context);
	EXPECT_EQ(sky_box->get_id(), 0u);
	EXPECT_FALSE(sky_box->is_visible());
	EXPECT_EQ(sky_box->get_transform(), Object::identity_transform);
	ASSERT_EQ(sky_box->get_light_buffers().size(), 1u);
	EXPECT_EQ(sky_box->get_light_buffers()[0]->get_material()->get_name(), L"sky box");

	const auto mesh = std::dynamic_pointer_cast<MemoryMesh>(sky_box->get_mesh());
	ASSERT_TRUE(mesh);
	EXPECT_EQ(mesh->get_name(), L"sky box");
	EXPECT_EQ(mesh->get_owner(), &context);
	EXPECT_FALSE(meshes->has_resource(L"sky box")) << "the sky box owns its mesh alone";
	EXPECT_TRUE(mesh->is_loaded());
	EXPECT_FALSE(mesh->is_reloadable());

	ASSERT_EQ(mesh->get_elements().size(), 2u);
	// Three floats of position and three of direction take 24 bytes, kept together in one buffer.
	EXPECT_EQ(mesh->get_strides(), (std::vector<std::uint32_t>{24}));
	const VertexTool tool(mesh->get_elements(), mesh->get_vertex_buffers(), mesh->get_vertex_count());
	ASSERT_EQ(tool.get_vertex_count(), 8u);
	const float s = 500.0f;
	// One over the root of three: a corner at (500, 500, 500) is 866.03 from the centre, and 500 /
	// 866.03 is 0.57735.
	const float u = 0.57735026f;
	// The sign of x changes fastest, then y, then z, so bits 0, 1 and 2 of an index mark a
	// negative x, y and z. The index list below relies on this order.
	const std::array<Vec3, 8> positions{Vec3(s, s, s), Vec3(-s, s, s), Vec3(s, -s, s),
		Vec3(-s, -s, s), Vec3(s, s, -s), Vec3(-s, s, -s), Vec3(s, -s, -s), Vec3(-s, -s, -s)};
	for (std::uint32_t i = 0; i < 8; ++i)
	{
		const Vec3 p = positions[i];
		EXPECT_EQ(tool.get_value(S::position, i), Vec4(p, 1.0f)) << i;
		const Vec4 t = tool.get_value(S::texture_coordinate_0, i);
		// The position with y and z exchanged, of unit length.
		EXPECT_NEAR(t.x, p.x > 0 ? u : -u, 1e-6f) << i;
		EXPECT_NEAR(t.y, p.z > 0 ? u : -u, 1e-6f) << i;
		EXPECT_NEAR(t.z, p.y > 0 ? u : -u, 1e-6f) << i;
	}
	// Vertex 2 is (500, -500, 500), so its negative y must turn up in z; without the exchange this
	// would be positive.
	EXPECT_NEAR(tool.get_value(S::texture_coordinate_0, 2).z, -0.57735f, 1e-5f);

	// Two triangles for each face, in the order +z, -z, -x, +x, +y, -y.
	const std::array<std::uint16_t, 36> expected_indices{0, 1, 2, 2, 1, 3, 6, 4, 5, 6, 5, 7, 5,
		7, 3, 5, 3, 1, 4, 0, 2, 4, 6, 2, 0, 1, 4, 4, 1, 5, 2, 3, 6, 7, 6, 3};
	ASSERT_EQ(mesh->get_index_buffer()->get_size(), 72u);
	std::array<std::uint16_t, 36> indices{};
	std::memcpy(indices.data(), mesh->get_index_buffer()->get_data(), 72);
	EXPECT_EQ(indices, expected_indices);

	ASSERT_EQ(mesh->get_sub_meshes().size(), 1u);
	const SubMesh &sub_mesh = mesh->get_sub_meshes()[0];
	EXPECT_TRUE(sub_mesh.bounding_box.equals(AxisAlignedBox(Vec3(-s, -s, -s), Vec3(s, s, s))));
	EXPECT_EQ(sub_mesh.material, L"sky box");
	EXPECT_EQ(sub_mesh.offset, 0u);
	EXPECT_EQ(sub_mesh.count, 36u);
	EXPECT_EQ(sub_mesh.min_index, 0u);
	EXPECT_EQ(sub_mesh.max_index, 7u);
	EXPECT_FALSE(sub_mesh.flag);
}

TEST_F(SkyBoxTest, FollowsTheCamera)
{
	materials->create_simple_material(L"sky box");
	const auto sky_box = create_sky_box(L"sky box", context);
	sky_box->set_visible(true);
	sky_box->follow_camera(Vec3(1, 2, 3));
	// The transform is three rows of four, with the camera's position in the last column. The box
	// moves along: -500 + 1 gives -499 and 500 + 3 gives 503.
	EXPECT_EQ(sky_box->get_transform(), (Object::Transform{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}));
	EXPECT_TRUE(sky_box->get_bounding_box().equals(
		AxisAlignedBox(Vec3(-499, -498, -497), Vec3(501, 502, 503))));
	// Following the camera must not mark the object as changed, though its transform and box are
	// new.
	EXPECT_FALSE(sky_box->is_changed());
}

TEST_F(SkyBoxTest, NeedsItsMaterial)
{
	try
	{
		create_sky_box(L"sky box", context);
		FAIL() << "no exception";
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::item_not_found));
		EXPECT_EQ(e.get_description(), L"Can`t find resource 'sky box' in 'materials'.");
	}
}

namespace
{
	std::shared_ptr<SimpleMaterial> material_with_haze(MaterialManager &materials,
		const std::wstring &name, const Vec4 &haze)
	{
		const auto material = materials.create_simple_material(name);
		// This is a copy, so the emission takes effect only once the surface is set again.
		MaterialSurface surface = material->get_surface();
		surface.set_emission(haze);
		material->set_surface(surface);
		return material;
	}
}

// The world names the sky's night and ground after the sky; the haze is each sky's emission.
TEST_F(SkyBoxTest, NightSkyHazeAndGroundNamedAfterTheSky)
{
	const Vec4 day_haze(0.5f, 0.6f, 0.7f, 1.0f);
	const Vec4 night_haze(0.05f, 0.05f, 0.1f, 1.0f);
	const auto day = material_with_haze(*materials, L"sky box", day_haze);
	const auto night = material_with_haze(*materials, L"sky box night", night_haze);
	materials->create_simple_material(L"sky box ground");
	const auto sky_box = create_sky_box(L"sky box", context);
	ASSERT_TRUE(sky_box->get_ground());
	EXPECT_TRUE(sky_box->has_haze());
	EXPECT_EQ(sky_box->get_haze_colour(), day_haze);

	sky_box->set_daylight(false, nullptr);
	EXPECT_EQ(sky_box->get_light_buffers().front()->get_material(), night);
	EXPECT_EQ(sky_box->get_haze_colour(), night_haze);
	EXPECT_FALSE(sky_box->get_use_colour()) << "the night sky is drawn as it is";
	sky_box->set_daylight(true, nullptr);
	EXPECT_EQ(sky_box->get_light_buffers().front()->get_material(), day);
	EXPECT_EQ(sky_box->get_haze_colour(), day_haze);
	EXPECT_FALSE(sky_box->get_use_colour());

	// The ground keeps to whole steps, so that its texture stays put under the moving camera.
	sky_box->follow_camera(Vec3(100, -50, 30));
	// The camera's x of 100 puts the ground one step along and its y of -50 one step back, while z
	// stays 0 despite the camera's 30.
	const float step = SkyBox::ground_step;
	EXPECT_EQ(sky_box->get_ground()->get_transform(),
		(Object::Transform{1, 0, 0, step, 0, 1, 0, -step, 0, 0, 1, 0}));
}

TEST_F(SkyBoxTest, WithoutANightSkyTheDaySkyIsTintedAndNoGroundIsMade)
{
	const Vec4 day_haze(0.5f, 0.6f, 0.7f, 1.0f);
	const auto day = material_with_haze(*materials, L"sky box", day_haze);
	const auto sky_box = create_sky_box(L"sky box", context);
	EXPECT_FALSE(sky_box->get_ground());
	sky_box->set_daylight(false, nullptr);
	EXPECT_EQ(sky_box->get_light_buffers().front()->get_material(), day);
	EXPECT_TRUE(sky_box->get_use_colour());
	EXPECT_EQ(sky_box->get_colour(), SkyBox::night_tint);
	// With no night material to supply its own haze, the day haze is multiplied by the tint that
	// colours the sky.
	EXPECT_EQ(sky_box->get_haze_colour(), day_haze * SkyBox::night_tint);
}
