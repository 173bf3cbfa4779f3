/*
 * Runs a scene inside a real GL context and checks how it loads a configuration, keeps objects in
 * its spatial index and hands lights to them. Every test begins with load(), which fills the
 * fixture's data and scene members, and then changes objects or lights. A moved object's index
 * entry and the choice of lights follow at scene->update(), so the tests look before and after
 * that call. Results come back through ids_in(), through the light buffers of the objects and
 * through the text of the log files. Expected ids are literal numbers, so the order in which a
 * test adds objects matters.
 */
#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/scene/frame_buffer.hpp"
#include "loamwick/scene/light.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/scene/sky_box.hpp"
#include "loamwick/shader/material.hpp"
#include "loamwick/spatial/abstract_rstar_tree.hpp"
#include "scene_fixture.hpp"
#include "support/exceptions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

using namespace loamwick;
using loamwick::test::thrown_by;
using test::translation;

namespace
{
	// Helpers for the tests below. Apart from around() they use the fixture's scene, so load()
	// must have run first.
	class SceneTest : public test::SceneGlTest
	{
	protected:
		/// The ids the object index holds in the box.
		std::vector<std::uint32_t> ids_in(const AxisAlignedBox &box) const
		{
			std::vector<std::uint32_t> ids;
			scene->get_object_index().intersect(box, ids);
			// Sorting makes the result comparable with a literal list, whatever order the tree is
			// walked in.
			std::sort(ids.begin(), ids.end());
			return ids;
		}

		// A box of edge 1 centred on the point. The quads reach 1 unit to each side, so with
		// objects 3 or more apart it meets one at most: around x = 3 it spans 2.5 to 3.5, while a
		// quad at 0 ends at 1.
		static AxisAlignedBox around(const Vec3 &p)
		{
			return {p - Vec3(0.5f, 0.5f, 0.5f), p + Vec3(0.5f, 0.5f, 0.5f)};
		}

		ObjectSharedPtr add_visible(const std::wstring &mesh, const Vec3 &at)
		{
			auto object = scene->add_object(mesh, translation(at));
			// New objects start hidden, and update() leaves a hidden object's move pending, so
			// tests that move objects need this.
			object->set_visible(true);
			return object;
		}
	};

	using Ids = std::vector<std::uint32_t>;

}

TEST_F(SceneTest, ConfigurationBuildsTheSkyBoxAndTakesOnlyTheFrameBuffersInUse)
{
	load();
	const auto &sky_box = scene->get_sky_box();
	ASSERT_TRUE(sky_box);
	EXPECT_TRUE(sky_box->is_visible());
	// The same id as the first object of the world has. The two do not clash because the sky box
	// is kept out of the object map.
	EXPECT_EQ(sky_box->get_id(), 0u);
	EXPECT_EQ(sky_box->get_light_buffers().at(0)->get_material()->get_name(), L"sky box");
	EXPECT_TRUE(scene->get_objects().empty()) << "the sky box is not part of the world";
	// Reflections are off and the list has no "reflection" frame buffer: none is needed.
	EXPECT_FALSE(scene->get_reflection_frame_buffer());
	EXPECT_FALSE(scene->get_shadow_frame_buffer());
	// The message carries the name of this test's own data directory, so a line from loading
	// another directory cannot satisfy the search.
	const std::string done =
		"Done loading config file '" + wstring_to_utf8(data->config_name()) + "'.\n";
	EXPECT_NE(test::read_file("infos.log").find(done), std::string::npos);

	load({.reflections = true});
	ASSERT_TRUE(scene->get_reflection_frame_buffer());
	EXPECT_EQ(scene->get_reflection_frame_buffer()->get_name(), L"reflection");
	EXPECT_FALSE(scene->get_reflection_frame_buffer()->is_loaded()) << "loaded at first use";
	EXPECT_FALSE(scene->get_shadow_frame_buffer());
}

TEST_F(SceneTest, FailedConfigurationKeepsTheSkyBoxAndFrameBuffers)
{
	load({.reflections = true});
	// Held by value, not by reference, so that both still show what the scene had before the
	// failing load.
	const auto sky_box = scene->get_sky_box();
	const auto frame_buffer = scene->get_reflection_frame_buffer();

	// This configuration also lacks the reflection frame buffer. A load that was applied halfway
	// before failing would therefore show in the frame buffer check as well as in the sky box
	// check.
	const test::SceneData without_sky({.reflections = false, .sky_box_material = false});
	const auto failure = thrown_by([&] { scene->load_configuration(without_sky.config_name()); });
	EXPECT_EQ(failure.get_type(), static_cast<int>(ExtendedExceptionType::item_not_found));
	EXPECT_EQ(failure.get_description(), L"Can`t find resource 'sky box' in 'materials'.");
	EXPECT_EQ(scene->get_sky_box(), sky_box);
	EXPECT_EQ(scene->get_reflection_frame_buffer(), frame_buffer);

	scene->load_configuration(data->config_name());
	EXPECT_NE(scene->get_sky_box(), sky_box) << "a second configuration replaces the sky box";
}

TEST_F(SceneTest, AddFormsEquipPlaceAndIndexTheObject)
{
	load();
	// Four ways to add: by mesh name alone, with a transform, with one material name for each
	// sub-mesh, and with a mesh already fetched from its manager. Ids are handed out in this
	// order, 0 to 3.
	const auto plain = scene->add_object(L"red quad");
	const auto moved = scene->add_object(L"red quad", translation(Vec3(10, 0, 0)));
	const auto named = scene->add_object(L"three parts", translation(Vec3(20, 0, 0)),
		{L"green", L"red", L"green"});
	const auto mesh = scene->get_resources().get_mesh_manager()->get_mesh(L"green quad");
	const auto given = scene->add_object(mesh, translation(Vec3(30, 0, 0)), {L"red"});

	EXPECT_EQ(plain->get_id(), 0u);
	EXPECT_EQ(given->get_id(), 3u);
	EXPECT_EQ(scene->get_next_object_id(), 4u);
	EXPECT_EQ(plain->get_transform(), Object::identity_transform);
	EXPECT_EQ(given->get_mesh(), mesh);
	EXPECT_EQ(named->get_light_buffers().at(1)->get_material()->get_name(), L"red");
	EXPECT_EQ(given->get_light_buffers().at(0)->get_material()->get_name(), L"red");
	for (const auto &object : {plain, moved, named, given})
	{
		EXPECT_FALSE(object->is_visible()) << "the loaders show what they create";
		EXPECT_FALSE(object->is_changed());
		EXPECT_EQ(scene->get_objects().at(object->get_id()), object);
	}
	EXPECT_EQ(ids_in(around(Vec3(10, 0, 0))), Ids{1});
	EXPECT_EQ(ids_in(around(Vec3(30, 0, 0))), Ids{3});
	// The index keeps its boxes a hair larger than given.
	const auto box = scene->get_bounding_box();
	// The quads reach 1 unit around their centres at x = 0 to 30, which gives −1 to 31 in x, −1 to
	// 1 in y and no depth in z.
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_NEAR(box.min[i], Vec3(-1, -1, 0)[i], 1e-4f);
		EXPECT_NEAR(box.max[i], Vec3(31, 1, 0)[i], 1e-4f);
	}

	EXPECT_EQ(thrown_by([&] { scene->add_object(L"three parts", translation(Vec3()), {L"red"}); })
				  .get_description(),
		L"Expected 3, but got 1 materials.");
	EXPECT_EQ(thrown_by([&] { scene->add_to_scene(moved); }).get_description(),
		L"Object 1 is already in the scene.");
	// Neither refused call leaves anything behind: the map still holds the four objects added
	// above.
	EXPECT_EQ(scene->get_objects().size(), 4u);
}

TEST_F(SceneTest, ClearRestartsIdsAndKeepsTheSkyBox)
{
	load();
	for (int i = 0; i < 3; ++i)
	{
		add_visible(L"red quad", Vec3(static_cast<float>(i), 0, 0));
	}
	scene->add_light();
	scene->add_sun();
	const auto sky_box = scene->get_sky_box();

	scene->clear();
	EXPECT_TRUE(scene->get_objects().empty());
	EXPECT_TRUE(scene->get_object_index().empty());
	EXPECT_TRUE(scene->get_light_manager().get_lights().empty());
	EXPECT_EQ(scene->get_sky_box(), sky_box);
	EXPECT_TRUE(scene->get_sun()) << "the sun is replaced by the next world's";

	EXPECT_EQ(scene->add_object(L"red quad")->get_id(), 0u) << "like the sky box";
	// Light ids restart too, although the scene still holds the sun of the cleared world.
	EXPECT_EQ(scene->add_light()->get_id(), 0u);
}

TEST_F(SceneTest, UpdateMovesOnlyChangedObjectsInTheIndex)
{
	load();
	const auto a = add_visible(L"red quad", Vec3(0, 0, 0));
	add_visible(L"red quad", Vec3(5, 0, 0));
	const auto hidden = scene->add_object(L"red quad", translation(Vec3(10, 0, 0)));
	scene->update();
	EXPECT_FALSE(a->is_changed());

	// set_transform() only marks the object as changed; its index entry stays where it was until
	// the scene updates.
	a->set_transform(translation(Vec3(0, 50, 0)));
	hidden->set_transform(translation(Vec3(0, 80, 0)));
	EXPECT_EQ(ids_in(around(Vec3(0, 0, 0))), Ids{0}) << "stale until the update";
	// Taken before the update to count its queries alone. The ids_in() calls that follow ask the
	// index directly and do not raise this counter, so the difference of 3 comes from update().
	const auto queries = scene->get_index_query_count();
	scene->update();
	EXPECT_EQ(ids_in(around(Vec3(0, 0, 0))), Ids{});
	EXPECT_EQ(ids_in(around(Vec3(0, 50, 0))), Ids{0});
	EXPECT_EQ(ids_in(around(Vec3(5, 0, 0))), Ids{1});
	EXPECT_EQ(ids_in(around(Vec3(10, 0, 0))), Ids{2}) << "a hidden object's move waits";
	EXPECT_EQ(scene->get_index_query_count(), queries + 3) << "a moved object updates the camera";

	scene->update();
	EXPECT_EQ(scene->get_index_query_count(), queries + 3) << "nothing changed, nothing queried";

	// The move to y = 80 was kept while the object was hidden. Showing it lets the next update
	// carry the move into the index.
	hidden->set_visible(true);
	scene->update();
	EXPECT_EQ(ids_in(around(Vec3(0, 80, 0))), Ids{2});
	EXPECT_EQ(ids_in(around(Vec3(10, 0, 0))), Ids{});
	scene->get_object_index().check_tree();
}

TEST_F(SceneTest, RefusedBoxKeepsTheOldIndexEntry)
{
	load();
	const auto object = add_visible(L"red quad", Vec3(3, 0, 0));
	scene->update();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// A NaN coordinate makes a box the index refuses, so update() throws. The object stays marked
	// as changed and its old entry stays findable, so a later valid transform is picked up as
	// usual.
	object->set_transform(translation(Vec3(nan, 0, 0)));
	EXPECT_EQ(thrown_by([&] { scene->update(); }).get_type(),
		static_cast<int>(ExtendedExceptionType::invalid_parameter));
	EXPECT_EQ(ids_in(around(Vec3(3, 0, 0))), Ids{0});
	EXPECT_TRUE(object->is_changed());

	object->set_transform(translation(Vec3(7, 0, 0)));
	scene->update();
	EXPECT_EQ(ids_in(around(Vec3(7, 0, 0))), Ids{0});
	scene->remove_object(object);
	// An empty tree shows that neither the refused move nor the accepted one left a second entry
	// behind.
	EXPECT_TRUE(scene->get_object_index().empty());
}

TEST_F(SceneTest, RemovedObjectsLeaveIndexAndMap)
{
	load();
	const auto a = add_visible(L"red quad", Vec3(0, 0, 0));
	add_visible(L"red quad", Vec3(3, 0, 0));
	scene->update();
	scene->remove_object(a);
	EXPECT_EQ(scene->get_objects().count(0), 0u);
	EXPECT_EQ(ids_in(around(Vec3(0, 0, 0))), Ids{});
	EXPECT_EQ(ids_in(around(Vec3(3, 0, 0))), Ids{1});

	// The test still holds the pointer, so the object itself is alive; what fails is looking it up
	// in the scene.
	const auto failure = thrown_by([&] { scene->remove_object(a); });
	EXPECT_EQ(failure.get_type(), static_cast<int>(ExtendedExceptionType::item_not_found));
	EXPECT_EQ(failure.get_description(), L"Can`t find object 0.");
	// Another object under a present id is not the scene's object.
	EXPECT_EQ(thrown_by([&] { scene->remove_object(std::make_shared<Object>(1)); }).get_description(),
		L"Can`t find object 1.");
	EXPECT_EQ(ids_in(around(Vec3(3, 0, 0))), Ids{1});
}

TEST_F(SceneTest, ChangedLightsAreChosenAgainByEveryObject)
{
	load();
	const auto object = add_visible(L"lit quad", Vec3(0, 0, 0));
	const auto far_object = add_visible(L"lit quad", Vec3(100, 0, 0));
	scene->update();
	const auto light = scene->add_light();
	light->set_enabled(true);
	// With w = 1 this is a light at a point, 2 units in front of the first quad. The second quad
	// is 100 units away and must get no light.
	light->set_position(Vec4(0, 0, 2, 1));
	scene->update();
	EXPECT_EQ(object->get_light_buffers()[0]->get_lights()[0], light);
	EXPECT_FALSE(far_object->get_light_buffers()[0]->get_lights()[0]);

	// Neither object has moved, yet one must drop the light and the other take it, so a changed
	// light alone has to trigger a new choice.
	light->set_position(Vec4(100, 0, 2, 1));
	scene->update();
	EXPECT_FALSE(object->get_light_buffers()[0]->get_lights()[0]);
	EXPECT_EQ(far_object->get_light_buffers()[0]->get_lights()[0], light);
}

TEST_F(SceneTest, DaylightSwitchesBetweenTheSunAndTheOtherLights)
{
	load();
	scene->set_daylight(true);
	scene->set_daylight(false);
	EXPECT_FALSE(scene->get_sun()) << "no world, no sun: nothing to switch";

	add_visible(L"lit quad", Vec3(0, 0, 0));
	const auto first = scene->add_light();
	const auto second = scene->add_light();
	// A value unlike the default, so that the next check proves add_sun() overwrites the ambient
	// colour.
	scene->get_shader_data().ambient_color = Vec4(1, 0, 0, 1);
	scene->add_sun();
	const auto sun = scene->get_sun();
	ASSERT_TRUE(sun);
	EXPECT_EQ(scene->get_shader_data().ambient_color, Vec4(0.2f, 0.2f, 0.2f, 0.0f));
	EXPECT_EQ(sun->get_position(), Vec4(0, 10, 20, 0));
	EXPECT_EQ(sun->get_ambient(), Vec4(0.2f, 0.2f, 0.2f, 0.0f));
	EXPECT_FALSE(sun->is_enabled());
	EXPECT_FALSE(sun->is_changed()) << "indexed with the defaults until switched on";
	EXPECT_EQ(scene->get_light_manager().get_global_lights().count(sun->get_id()), 0u);

	// Lists which of the three lights are on, in the fixed order first, second, sun, so one
	// comparison also shows that the others are off.
	const auto enabled = [&] {
		std::vector<std::shared_ptr<Light>> lights;
		for (const auto &light : {first, second, sun})
		{
			if (light->is_enabled())
			{
				lights.push_back(light);
			}
		}
		return lights;
	};
	scene->set_daylight(true);
	EXPECT_EQ(enabled(), std::vector<std::shared_ptr<Light>>{sun});
	EXPECT_EQ(scene->get_light_manager().get_global_lights().count(sun->get_id()), 1u)
		<< "re-indexed as a directional light";
	EXPECT_FALSE(sun->is_changed());

	scene->set_daylight(false);
	// Nobody enabled these two by hand: switching the daylight off turns on the lights other than
	// the sun.
	EXPECT_EQ(enabled(), (std::vector<std::shared_ptr<Light>>{first, second}));
	scene->set_daylight(true);
	EXPECT_EQ(enabled(), std::vector<std::shared_ptr<Light>>{sun});
}

TEST_F(SceneTest, AnAddedObjectChoosesItsLightsOnceAtTheNextUpdate)
{
	load();
	// Nine suns of one class: more than a sub-mesh can take, which is warned about.
	for (int i = 0; i < 9; ++i)
	{
		const auto light = scene->add_light();
		light->set_position(Vec4(0, 0, 1, 0));
		light->set_enabled(true);
	}
	// Lets the scene take in the new lights before the object exists, so that the next update has
	// only the object's own choice to make.
	scene->update();
	// The log may already hold text, so its length is noted and only what is appended after this
	// point is compared.
	const std::size_t logged = test::read_file("warnings.log").size();
	const auto object = add_visible(L"lit quad", Vec3(0, 0, 0));
	scene->update();
	// Slot 7 is the eighth, so with nine lights on offer one is left over.
	EXPECT_TRUE(object->get_light_buffers()[0]->get_lights()[7]);
	const std::string warnings = test::read_file("warnings.log").substr(logged);
	// Compared as a whole instead of searched: if the object chose its lights twice, the warning
	// would stand there twice and the test would fail.
	EXPECT_EQ(warnings,
		"Too many lights for object " + std::to_string(object->get_id()) + ".\n");
}
