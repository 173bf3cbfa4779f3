/*
 * Checks how a scene object keeps its transform, mesh, materials, bounding box and changed flag in
 * step as they are set. Resources registers materials and meshes by name, and objects fetch them
 * through its context, getting one light buffer per sub-mesh, which is where the tests read
 * materials and lights back. The world box follows a new transform only at update_bounding_box,
 * which also clears the changed flag, so tests call it first whenever they want to see what sets
 * the flag.
 */
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/image/material_surface.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/light_manager.hpp"
#include "loamwick/scene/object.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/simple_material.hpp"
#include "code_resources.hpp"
#include "support/exceptions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace loamwick;
using loamwick::test::thrown_by;

namespace
{
	/// Simple materials "a", "b", "c" and meshes built in code.
	class Resources : public test::CodeResources
	{
	public:
		// All three materials share one white surface, so only their names tell them apart. A
		// sub-mesh naming any other material makes equipping fail.
		Resources()
		{
			MaterialSurface surface;
			surface.set_diffuse(Vec4(1, 1, 1, 1));
			for (const wchar_t *name : {L"a", L"b", L"c"})
			{
				add_material(name, surface);
			}
		}

		// Each part is a box and a material name and becomes one sub-mesh, in the order given.
		// Afterwards the mesh can also be found by its name through the context.
		std::shared_ptr<Mesh> mesh(const std::wstring &name, const Parts &parts)
		{
			return add_mesh(name, parts);
		}
	};

	// Keeps clear of the origin on purpose: a mesh box that reaches down to (0, 0, 0) can then
	// only come from the origin being added.
	const AxisAlignedBox unit_box{Vec3(1, 1, 1), Vec3(2, 2, 2)};

	// Prints both corners on failure, since equals alone would report no more than false.
	void expect_box(const AxisAlignedBox &box, const Vec3 &min, const Vec3 &max)
	{
		EXPECT_TRUE(box.equals(AxisAlignedBox(min, max)))
			<< box.min.x << " " << box.min.y << " " << box.min.z << " / " << box.max.x << " "
			<< box.max.y << " " << box.max.z;
	}

	// Gives one name per light buffer, in sub-mesh order and with repeats kept, so the result
	// shows the assignment and not just the set of materials.
	std::vector<std::wstring> material_names(const Object &object)
	{
		std::vector<std::wstring> names;
		for (const auto &buffer : object.get_light_buffers())
		{
			names.push_back(buffer->get_material()->get_name());
		}
		return names;
	}
}

TEST(Object, StartsInvisibleAndChangedWithIdentityTransform)
{
	const Object object(7);
	EXPECT_EQ(object.get_id(), 7u);
	EXPECT_FALSE(object.is_visible());
	// The flag starts set although the object is hidden; later changes to a hidden object do not
	// set it.
	EXPECT_TRUE(object.is_changed());
	EXPECT_EQ(object.get_transform(), Object::identity_transform);
	EXPECT_EQ(object.get_colour(), Vec4(1, 1, 1, 1));
	EXPECT_EQ(object.get_secondary_colour(), Vec3(1, 1, 1));
	EXPECT_FALSE(object.get_use_colour());
	EXPECT_FALSE(object.get_mesh());
}

TEST(Object, WorldBoxTransformsTheEightCornersOfTheMeshBox)
{
	Resources resources;
	Object object(1);
	// The mesh box always holds the origin: (0, 0, 0)-(2, 2, 2).
	object.set_mesh(resources.mesh(L"m", {{unit_box, L"a"}}), resources.context);
	object.update_bounding_box();
	expect_box(object.get_bounding_box(), Vec3(0, 0, 0), Vec3(2, 2, 2));
	// The flag was set from construction, so this shows that update_bounding_box clears it.
	EXPECT_FALSE(object.is_changed());

	// 90 degrees about z, then moved by 10 along x.
	object.set_transform(Object::Transform{0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, 0});
	// Still the old box: set_transform stores the matrix but leaves the box to the next update.
	expect_box(object.get_bounding_box(), Vec3(0, 0, 0), Vec3(2, 2, 2));
	object.update_bounding_box();
	// The rows give x' = 10 - y and y' = x, so y from 0 to 2 becomes x' from 8 to 10.
	expect_box(object.get_bounding_box(), Vec3(8, 0, 0), Vec3(10, 2, 2));

	// Scaled by 3 and rotated 45 degrees: the box grows to hold the turned corners.
	const float c = 3.0f * std::sqrt(0.5f);
	object.set_transform(Object::Transform{c, -c, 0, 0, c, c, 0, 0, 0, 0, 3, 0});
	object.update_bounding_box();
	// Here x' = c(x - y) runs from -2c to 2c, y' = c(x + y) from 0 to 4c, and z' = 3z up to 6.
	expect_box(object.get_bounding_box(), Vec3(-2 * c, 0, 0), Vec3(2 * c, 4 * c, 6));
}

TEST(Object, SetMeshTakesTheMaterialsTheSubMeshesName)
{
	Resources resources;
	Object object(1);
	// Two sub-meshes name "c", yet each gets a light buffer of its own.
	const auto mesh = resources.mesh(L"m", {{unit_box, L"c"}, {unit_box, L"a"}, {unit_box, L"c"}});
	object.set_mesh(L"m", resources.context);
	EXPECT_EQ(object.get_mesh(), mesh);
	EXPECT_EQ(material_names(object), (std::vector<std::wstring>{L"c", L"a", L"c"}));

	// The explicit list replaces the names stored in the sub-meshes, one entry for each of the
	// three.
	object.set_mesh_and_materials(L"m", {L"b", L"b", L"a"}, resources.context);
	EXPECT_EQ(material_names(object), (std::vector<std::wstring>{L"b", L"b", L"a"}));
}

TEST(Object, FailedEquippingLeavesMeshAndMaterialsAsTheyWere)
{
	Resources resources;
	Object object(1);
	const auto first = resources.mesh(L"first", {{unit_box, L"a"}});
	const auto three = resources.mesh(L"three", {{unit_box, L"a"}, {unit_box, L"b"}, {unit_box, L"c"}});
	// Building this mesh succeeds; the unknown name matters only once an object takes the mesh and
	// looks the material up.
	resources.mesh(L"unknown material", {{unit_box, L"nowhere"}});
	object.set_mesh(first, resources.context);
	// Kept so that the end of the test can compare pointers: a buffer rebuilt with equal contents
	// would be noticed too.
	const auto buffer = object.get_light_buffers().at(0);

	// The two materials are counted against the three sub-meshes of the new mesh, not the single
	// one the object has now.
	const auto mismatch = thrown_by(
		[&] { object.set_mesh_and_materials(three, {L"a", L"b"}, resources.context); });
	EXPECT_EQ(mismatch.get_type(), static_cast<int>(ExtendedExceptionType::invalid_parameter));
	EXPECT_EQ(mismatch.get_description(), L"Expected 3, but got 2 materials.");
	EXPECT_EQ(mismatch.get_function(), L"loamwick::Object::set_mesh_and_materials");
	EXPECT_EQ(thrown_by([&] {
		object.set_mesh_and_materials(L"three", {L"a"}, resources.context);
	}).get_description(),
		L"Expected 3, but got 1 materials.");

	// The mesh itself is found and only its material is missing, so the lookup has to fail before
	// the object's mesh is replaced.
	const auto unknown = thrown_by([&] { object.set_mesh(L"unknown material", resources.context); });
	EXPECT_EQ(unknown.get_type(), static_cast<int>(ExtendedExceptionType::item_not_found));
	EXPECT_EQ(thrown_by([&] { object.set_mesh(L"no such mesh", resources.context); }).get_type(),
		static_cast<int>(ExtendedExceptionType::item_not_found));
	// With no new mesh given, the count is held against the current mesh, which has one sub-mesh.
	EXPECT_EQ(thrown_by([&] {
		object.set_materials({resources.materials->get_material(L"a"),
			resources.materials->get_material(L"b")});
	}).get_description(),
		L"Expected 1, but got 2 materials.");

	EXPECT_EQ(object.get_mesh(), first);
	ASSERT_EQ(object.get_light_buffers().size(), 1u);
	EXPECT_EQ(object.get_light_buffers()[0], buffer);
}

TEST(Object, OnlyVisibleObjectsAreMarkedChanged)
{
	Resources resources;
	const auto mesh = resources.mesh(L"m", {{unit_box, L"a"}});
	Object object(1);
	// Works without a mesh, and clears the flag that every new object starts with.
	object.update_bounding_box();
	ASSERT_FALSE(object.is_changed());

	object.set_transform(Object::Transform{1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0});
	object.set_mesh(mesh, resources.context);
	object.set_mesh_and_materials(mesh, {L"b"}, resources.context);
	EXPECT_FALSE(object.is_changed()) << "a hidden object's changes do not mark it";
	// Element 3 ends the first row, the shift along x. The value is stored even though the flag
	// stays clear.
	EXPECT_EQ(object.get_transform()[3], 5.0f);

	object.set_visible(true);
	EXPECT_TRUE(object.is_changed()) << "showing it does";
	object.update_bounding_box();
	object.set_visible(false);
	EXPECT_FALSE(object.is_changed()) << "hiding it leaves the flag";
	object.set_visible(false);
	EXPECT_FALSE(object.is_changed());

	object.set_visible(true);
	object.update_bounding_box();
	// The flag is cleared before the loop and after each change, so every setter has to set it by
	// itself.
	for (const auto &change : std::vector<std::function<void()>>{
			 [&] { object.set_transform(Object::identity_transform); },
			 [&] { object.set_mesh(mesh, resources.context); },
			 [&] { object.set_materials({resources.materials->get_material(L"c")}); }})
	{
		change();
		EXPECT_TRUE(object.is_changed());
		object.update_bounding_box();
	}
}

TEST(Object, EachSubMeshChoosesLightsForItsOwnBox)
{
	Resources resources;
	Object object(4);
	const AxisAlignedBox left(Vec3(-11, -1, -1), Vec3(-9, 1, 1));
	const AxisAlignedBox right(Vec3(9, -1, -1), Vec3(11, 1, 1));
	object.set_mesh(resources.mesh(L"m", {{left, L"a"}, {right, L"a"}}), resources.context);

	// Each light hangs 2 units above one part's box and is 19 units away from the other part along
	// x.
	LightManager lights;
	const auto near_left = lights.add_light();
	near_left->set_enabled(true);
	near_left->set_position(Vec4(-10, 0, 3, 1));
	const auto near_right = lights.add_light();
	near_right->set_enabled(true);
	near_right->set_position(Vec4(10, 0, 3, 1));
	// Runs after the lights are placed and before any object selects from them.
	lights.update();

	object.select_lights(lights);
	// Held across the move below, so the later checks read the same two buffers refilled.
	const auto &buffers = object.get_light_buffers();
	EXPECT_EQ(buffers[0]->get_lights()[0], near_left);
	EXPECT_FALSE(buffers[0]->get_lights()[1]);
	EXPECT_EQ(buffers[1]->get_lights()[0], near_right);
	EXPECT_FALSE(buffers[1]->get_lights()[1]);

	// Moved by 20, the left part lies where the right light shines.
	object.set_transform(Object::Transform{1, 0, 0, 20, 0, 1, 0, 0, 0, 0, 1, 0});
	// No update_bounding_box comes between, so the selection has to use the new transform itself.
	// The left part now spans x from 9 to 11 and the right one 29 to 31, far from both lights, so
	// its earlier light must be cleared.
	object.select_lights(lights);
	EXPECT_EQ(buffers[0]->get_lights()[0], near_right);
	EXPECT_FALSE(buffers[1]->get_lights()[0]);
}
