/*
 * Checks how far lights reach, how they are graded against an object's box, and how the manager
 * picks up to eight of them. A light's radii give the distance at which its strength falls to each
 * of eight rising thresholds; classify compares them with the light's place relative to the box
 * and returns the highest class reached, or -1. The manager keeps lights of bounded reach in a
 * spatial tree and unbounded ones in a global set. Changes to a light take effect there only when
 * update runs, so the tests call it before selecting. Overflow warnings are checked through a log
 * file in the working directory.
 */
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/image/material_surface.hpp"
#include "loamwick/scene/light_manager.hpp"
#include "loamwick/spatial/abstract_rstar_tree.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>

using namespace loamwick;

namespace
{
	constexpr std::array<float, 12> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
	const AxisAlignedBox unit_box(Vec3(0, 0, 0), Vec3(1, 1, 1));

	MaterialSurface white_surface()
	{
		// A white surface leaves the light's own colours unscaled, so the radii depend on the
		// light alone.
		MaterialSurface surface;
		surface.set_ambient(Vec4(1, 1, 1, 1));
		surface.set_diffuse(Vec4(1, 1, 1, 1));
		surface.set_specular(Vec4(1, 1, 1, 1));
		return surface;
	}

	/// A light as the map files give it: white diffuse only, attenuated by distance.
	void make_map_light(Light &light, const Vec3 &position)
	{
		light.set_position(Vec4(position, 1));
		light.set_ambient(Vec4(0, 0, 0, 0));
		light.set_diffuse(Vec4(1, 1, 1, 0));
		light.set_specular(Vec4(0, 0, 0, 0));
		light.set_attenuation(Vec4(0.1f, 0.5f, 0.5f, 0));
	}

	/// Adds a switched-on map light and indexes it.
	LightManager::LightPtr add_map_light(LightManager &manager, const Vec3 &position)
	{
		auto light = manager.add_light();
		light->set_enabled(true);
		make_map_light(*light, position);
		// Without this the index would still hold the light at its default place, and selection
		// would search for it there.
		manager.update();
		return light;
	}

	std::size_t count_of(const std::string &text, const std::string &what)
	{
		std::size_t count = 0;
		// The search resumes one character after each match, not after its end.
		for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		{
			++count;
		}
		return count;
	}

	std::size_t filled(const LightManager::LightSlots &slots)
	{
		return static_cast<std::size_t>(
			std::count_if(slots.begin(), slots.end(), [](const auto &l) { return l != nullptr; }));
	}

	// Each radius solves 0.1 + 0.5d + 0.5d² = 1 / threshold for a light of intensity 1. At d =
	// 22.1285 the left side is 256, which fits the lowest threshold of 1/256; at 1.5125 it is 2,
	// for a threshold of one half. Higher thresholds give shorter reaches, so the list falls.
	const Light::Radii map_light_radii{22.1285f, 13.6439f, 8.4471f, 5.8285f, 3.9777f, 3.1583f,
		2.3373f, 1.5125f};
}

TEST(Light, DefaultsAndChangedFlagFollowTheEnabledFlag)
{
	Light light(4);
	EXPECT_EQ(light.get_position(), Vec4(0, 0, 0, 1));
	EXPECT_EQ(light.get_attenuation(), Vec4(1, 0, 1, 0));
	EXPECT_TRUE(light.is_changed());
	EXPECT_FALSE(light.is_enabled());

	// Recomputing the sphere clears the changed flag, which is what lets the setters be tested one
	// at a time below.
	light.update_bounding_sphere(0.5f);
	EXPECT_FALSE(light.is_changed());
	light.set_diffuse(Vec4(2, 2, 2, 0));
	EXPECT_FALSE(light.is_changed()) << "a switched-off light is not marked";
	light.set_enabled(true);
	EXPECT_TRUE(light.is_changed());
	// Cleared again, so that the next check sees only what switching off does.
	light.update_bounding_sphere(0.5f);
	light.set_enabled(false);
	EXPECT_FALSE(light.is_changed()) << "switching off does not mark";
	light.set_enabled(true);
	light.update_bounding_sphere(0.5f);
	light.set_position(Vec4(1, 2, 3, 1));
	EXPECT_TRUE(light.is_changed());
}

TEST(Light, RadiusOfTheDefaultLightAndTheMapLight)
{
	const Light default_light(0);
	// The default light has intensity 3 and falls off as 1 + d², so 3 * 256 = 768 = 1 + d² gives d
	// = 27.6948.
	EXPECT_NEAR(default_light.get_radius(0.00390625f), 27.6948f, 1e-3f);
	EXPECT_NEAR(default_light.get_radius(0.5f), std::sqrt(2.5f / 0.5f), 1e-5f);
	// At the light itself the strength is 3 / 1 = 3, already below 3.5, so nothing is reached.
	EXPECT_EQ(default_light.get_radius(3.5f), 0.0f) << "weaker than the threshold";

	Light map_light(1);
	make_map_light(map_light, Vec3(0, 0, 0));
	const LightManager manager;
	const auto radii = map_light.get_radii(manager.get_thresholds(), white_surface());
	for (std::size_t j = 0; j < radii.size(); ++j)
	{
		EXPECT_NEAR(radii[j], map_light_radii[j], 1e-3f) << "threshold " << j;
	}
	EXPECT_NEAR(map_light.get_radius(0.00390625f), 22.1285f, 1e-3f);

	map_light.set_attenuation(Vec4(0.1f, 0.5f, 0.5f, 2.0f));
	EXPECT_NEAR(map_light.get_radius(0.00390625f), 24.1285f, 1e-3f) << "the offset is added";
}

TEST(Light, LightsWithoutDistanceAttenuationReachEverywhere)
{
	struct Case
	{
		const char *what;
		Vec4 position;
		Vec4 attenuation;
		float expected;
	};
	// Either a position with w = 0 or the lack of both distance factors makes the reach unbounded.
	// With a linear factor alone, 3 / (1 + d) = 0.5 gives d = 5.
	const Case cases[] = {
		{"directional", Vec4(0, 10, 20, 0), Vec4(1, 0, 1, 0), Light::unbounded_radius},
		{"no linear or quadratic factor", Vec4(0, 0, 0, 1), Vec4(1, 0, 0, 0),
			Light::unbounded_radius},
		{"linear only", Vec4(0, 0, 0, 1), Vec4(1, 1, 0, 0), (3.0f - 0.5f) / 0.5f},
	};
	for (const auto &c : cases)
	{
		Light light(0);
		light.set_position(c.position);
		light.set_attenuation(c.attenuation);
		EXPECT_FLOAT_EQ(light.get_radius(0.5f), c.expected) << c.what;
		const auto radii = light.get_radii(LightManager().get_thresholds(), white_surface());
		if (c.expected == Light::unbounded_radius)
		{
			// The highest threshold has the shortest reach, so it is the one checked for being
			// unbounded as well.
			EXPECT_EQ(radii[7], Light::unbounded_radius) << c.what;
		}
	}
}

// With k_c = 8 and intensity 1, thresholds above 1/8 cannot be reached even at the light itself:
// those radii are minus infinity, so a light in the middle of the box stops at class 4.
TEST(Light, ThresholdThatCannotBeReachedNeverReachesItsClass)
{
	Light light(0);
	make_map_light(light, Vec3(0.5f, 0.5f, 0.5f));
	light.set_attenuation(Vec4(8.0f, 0.5f, 0.5f, 0));
	const LightManager manager;
	const auto radii = light.get_radii(manager.get_thresholds(), white_surface());
	for (std::size_t j = 0; j < 5; ++j)
	{
		EXPECT_TRUE(std::isfinite(radii[j]) && radii[j] >= 0.0f) << j;
	}
	for (std::size_t j = 5; j < 8; ++j)
	{
		// Zero would not do here: a light inside the box would still meet a reach of zero and be
		// given a class it cannot have.
		EXPECT_EQ(radii[j], -std::numeric_limits<float>::infinity()) << j;
	}
	const auto box = LightManager::box_frustum(unit_box, identity);
	EXPECT_EQ(LightManager::classify(light.get_position().xyz(), box, radii), 4);

	// The strength at the light is 1/300, below 1/256, so solving for d² gives 256 - 300 = -44,
	// whose root is NaN. The second setting reaches the same -44 through the linear factor, and
	// both must end up as 0.
	light.set_attenuation(Vec4(300.0f, 0.0f, 1.0f, 0));
	EXPECT_EQ(light.get_radius(0.00390625f), 0.0f) << "the indexed reach is empty, not NaN";
	light.set_attenuation(Vec4(300.0f, 1.0f, 0.0f, 0));
	EXPECT_EQ(light.get_radius(0.00390625f), 0.0f);
}

TEST(LightManager, ClassOfAMapLightOutsideAFace)
{
	struct Case
	{
		float distance;
		int expected;
	};
	// The class is the highest index whose radius still covers the distance. At 2.0, radius 6
	// (2.3373) covers it but radius 7 (1.5125) does not, so the class is 6. At 22.2 even the
	// longest reach, 22.1285, falls short, hence -1.
	const Case cases[] = {
		{1.5124611f, 7},
		{2.0f, 6},
		{3.5f, 4},
		{10.0f, 1},
		{22.0f, 0},
		{22.2f, -1},
	};
	const auto box = LightManager::box_frustum(unit_box, identity);
	for (const auto &c : cases)
	{
		// The light stands straight out from the middle of the x = 1 face, so its distance to the
		// box is exactly the distance of the case.
		const Vec3 position(1.0f + c.distance, 0.5f, 0.5f);
		EXPECT_EQ(LightManager::classify(position, box, map_light_radii), c.expected)
			<< c.distance;
	}
	EXPECT_EQ(LightManager::classify(Vec3(0.5f, 0.5f, 0.5f), box, map_light_radii), 7);
}

TEST(LightManager, IdsCountFromZeroAgainAfterClear)
{
	LightManager manager;
	EXPECT_EQ(manager.add_light()->get_id(), 0u);
	EXPECT_EQ(manager.add_light()->get_id(), 1u);
	EXPECT_EQ(manager.get_light(1)->get_id(), 1u);
	manager.clear();
	EXPECT_TRUE(manager.get_lights().empty());
	EXPECT_EQ(manager.add_light()->get_id(), 0u);
	EXPECT_NO_THROW(manager.get_light_index().check_tree());
}

TEST(LightManager, UnknownIdsFail)
{
	LightManager manager;
	// One light with id 0 exists, so the failing calls are made on a manager that is not empty,
	// and it must still be there afterwards.
	manager.add_light();
	struct Case
	{
		const char *function;
		std::function<void()> call;
	};
	const Case cases[] = {
		{"loamwick::LightManager::get_light", [&] { manager.get_light(7); }},
		{"loamwick::LightManager::delete_light", [&] { manager.delete_light(7); }},
	};
	for (const auto &c : cases)
	{
		try
		{
			c.call();
			ADD_FAILURE() << c.function;
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::item_not_found));
			EXPECT_EQ(e.get_description(), L"Can`t find light 7.");
			// The exception stores the qualified function name as wide text; widening it character
			// by character is enough for plain ASCII.
			EXPECT_EQ(e.get_function(), std::wstring(c.function, c.function + std::strlen(c.function)));
		}
	}
	EXPECT_EQ(manager.get_lights().size(), 1u);
}

TEST(LightManager, DirectionalLightGoesToTheGlobalSetAndHasClassSevenEverywhere)
{
	LightManager manager;
	auto sun = manager.add_light();
	EXPECT_FALSE(manager.get_light_index().empty()) << "indexed at once with its defaults";
	sun->set_position(Vec4(0, 10, 20, 0));
	EXPECT_FALSE(manager.update()) << "setting a switched-off light does not mark it";
	sun->set_enabled(true);
	EXPECT_TRUE(manager.update());
	// Once its reach is unbounded, update takes the light out of the tree and puts it into the
	// global set.
	EXPECT_TRUE(manager.get_light_index().empty());
	ASSERT_EQ(manager.get_global_lights().count(sun->get_id()), 1u);
	EXPECT_EQ(sun->get_bounding_sphere().radius, Light::unbounded_radius);

	// Thousands of units away, where a light with the default reach of about 28 would not be
	// found.
	const AxisAlignedBox far_box(Vec3(5000, 5000, -3000), Vec3(5001, 5002, -2999));
	const auto slots = manager.select_lights(far_box, identity, white_surface(), 1);
	EXPECT_EQ(slots[0], sun);
	EXPECT_EQ(LightManager::classify(sun->get_position().xyz(),
				  LightManager::box_frustum(far_box, identity),
				  sun->get_radii(manager.get_thresholds(), white_surface())),
		7);

	// Deleting has to work for a light in the global set too, not only for one held in the tree.
	manager.delete_light(sun->get_id());
	EXPECT_TRUE(manager.get_global_lights().empty());
	EXPECT_TRUE(manager.get_lights().empty());
}

TEST(LightManager, SelectionOrdersByClassAndSkipsDisabledAndDistantLights)
{
	LightManager manager;
	// Added out of order, so the slot order cannot come from the order of adding. The distances to
	// the box are 39 (beyond the reach of 22.1), 10 (class 1), inside (class 7) and 3.5 (class 4).
	const auto far_light = add_map_light(manager, Vec3(40, 0.5f, 0.5f));
	const auto class1 = add_map_light(manager, Vec3(11, 0.5f, 0.5f));
	const auto class7 = add_map_light(manager, Vec3(0.5f, 0.5f, 0.5f));
	const auto class4 = add_map_light(manager, Vec3(0.5f, 4.5f, 0.5f));
	const auto switched_off = add_map_light(manager, Vec3(0.5f, 0.5f, 0.6f));
	// Switched off after indexing and with no update, so the tree still returns it and selection
	// has to leave it out by its flag.
	switched_off->set_enabled(false);

	const auto slots = manager.select_lights(unit_box, identity, white_surface(), 3);
	EXPECT_EQ(slots[0], class7);
	EXPECT_EQ(slots[1], class4);
	EXPECT_EQ(slots[2], class1);
	EXPECT_EQ(filled(slots), 3u);
	// The last argument of select_lights is the object number in the warning. The tests share one
	// log, so each overflow check uses a number of its own.
	EXPECT_EQ(count_of(test::read_file("warnings.log"), "Too many lights for object 3."), 0u);
}

TEST(LightManager, TooManyLightsOfTheBestClassAreWarnedAbout)
{
	LightManager manager;
	std::set<Light *> inside;
	for (int i = 0; i < 10; ++i)
	{
		// The x values run from 0.05 to 0.86, so all ten lights are inside the unit box and have
		// class 7, two more than there are slots.
		inside.insert(add_map_light(manager, Vec3(0.05f + 0.09f * i, 0.5f, 0.5f)).get());
	}
	const auto slots = manager.select_lights(unit_box, identity, white_surface(), 77);
	EXPECT_EQ(filled(slots), 8u);
	std::set<Light *> chosen;
	for (const auto &light : slots)
	{
		chosen.insert(light.get());
		EXPECT_EQ(inside.count(light.get()), 1u);
	}
	// A set drops duplicates, so eight entries show that no light was put into two slots.
	EXPECT_EQ(chosen.size(), 8u);
	EXPECT_EQ(count_of(test::read_file("warnings.log"), "Too many lights for object 77.\n"), 1u);

	// Eight of class 7 and a ninth of a lower class: no warning.
	LightManager nine;
	for (int i = 0; i < 8; ++i)
	{
		add_map_light(nine, Vec3(0.1f * (i + 1), 0.5f, 0.5f));
	}
	// It stands 3.5 beyond the z = 1 face, which is class 4. Dropping it loses nothing of the best
	// class, so no warning is due.
	const auto weaker = add_map_light(nine, Vec3(0.5f, 0.5f, 4.5f));
	const auto nine_slots = nine.select_lights(unit_box, identity, white_surface(), 78);
	EXPECT_EQ(filled(nine_slots), 8u);
	EXPECT_EQ(std::count(nine_slots.begin(), nine_slots.end(), weaker), 0);
	EXPECT_EQ(count_of(test::read_file("warnings.log"), "Too many lights for object 78."), 0u);
}

TEST(LightManager, SelectionUsesTheOrientedBoxOfTheObject)
{
	LightManager manager;
	// Box (0, 0, 0)-(4, 1, 1) turned 90 degrees about z covers x in [-1, 0] and y in [0, 4].
	const AxisAlignedBox long_box(Vec3(0, 0, 0), Vec3(4, 1, 1));
	// The rows map (x, y, z) to (-y, x, z), which puts the light at (-0.5, 3.5, 0.5) inside the
	// turned box.
	const std::array<float, 12> turned{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
	const auto light = add_map_light(manager, Vec3(-0.5f, 3.5f, 0.5f));
	const auto box = LightManager::box_frustum(long_box, turned);
	const auto radii = light->get_radii(manager.get_thresholds(), white_surface());
	EXPECT_EQ(LightManager::classify(light->get_position().xyz(), box, radii), 7);
	// The same light measured against the unturned box: 2.5 lies between radius 5 (3.1583) and
	// radius 6 (2.3373), which makes it class 5.
	EXPECT_EQ(LightManager::classify(light->get_position().xyz(),
				  LightManager::box_frustum(long_box, identity), radii),
		5)
		<< "unturned, the light is 2.5 beyond the face y = 1";
	EXPECT_EQ(manager.select_lights(long_box, turned, white_surface(), 1)[0], light);

	// Moved 100 along x the object is out of reach of the light.
	const std::array<float, 12> moved{1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0};
	// The box now spans x from 100 to 104, over 100 away from the first light, while the light
	// added next at x = 102 is inside it.
	EXPECT_EQ(filled(manager.select_lights(long_box, moved, white_surface(), 1)), 0u);
	const auto near_moved = add_map_light(manager, Vec3(102, 0.5f, 0.5f));
	EXPECT_EQ(manager.select_lights(long_box, moved, white_surface(), 1)[0], near_moved);
}

// A ground tile has no height: its two z faces coincide but still bound it, so a light high
// above the tile does not count as inside it.
TEST(LightManager, FlatBoxKeepsItsFacesAlongTheFlatAxis)
{
	LightManager manager;
	const AxisAlignedBox tile(Vec3(0, 0, 0), Vec3(10, 10, 0));
	// It stands over the middle of the tile, within its x and y faces, so only the z faces can
	// show that it is 50 away and out of reach.
	const auto high = add_map_light(manager, Vec3(5, 5, 50));
	const auto low = add_map_light(manager, Vec3(5, 5, 2));
	const auto slots = manager.select_lights(tile, identity, white_surface(), 1);
	EXPECT_EQ(slots[0], low);
	EXPECT_EQ(filled(slots), 1u);
	// The height of 2 is covered by radius 6 (2.3373) but not by radius 7 (1.5125).
	EXPECT_EQ(LightManager::classify(low->get_position().xyz(),
				  LightManager::box_frustum(tile, identity), map_light_radii),
		6);
	EXPECT_NE(high, nullptr);
}

TEST(LightManager, ChangedLightsAreIndexedAgainAtTheirNewPlace)
{
	LightManager manager;
	const auto light = add_map_light(manager, Vec3(0.5f, 0.5f, 0.5f));
	const AxisAlignedBox far_box(Vec3(200, 0, 0), Vec3(201, 1, 1));
	EXPECT_EQ(filled(manager.select_lights(far_box, identity, white_surface(), 1)), 0u);

	light->set_position(Vec4(200.5f, 0.5f, 0.5f, 1));
	EXPECT_TRUE(manager.update());
	// The first update cleared the light's mark, so a second one finds nothing to do and says so.
	EXPECT_FALSE(manager.update());
	EXPECT_EQ(manager.select_lights(far_box, identity, white_surface(), 1)[0], light);
	// The entry at the old place must be gone, or the light would still be chosen for a box it has
	// left.
	EXPECT_EQ(filled(manager.select_lights(unit_box, identity, white_surface(), 1)), 0u);
	EXPECT_NO_THROW(manager.get_light_index().check_tree());
}

TEST(LightManager, RefusedReachKeepsTheLightIndexedAsBefore)
{
	LightManager manager;
	const auto light = add_map_light(manager, Vec3(0.5f, 0.5f, 0.5f));
	// A copy taken before the failed update, to compare with the sphere the light holds
	// afterwards.
	const auto indexed = light->get_bounding_sphere();
	light->set_position(Vec4(std::nanf(""), 0, 0, 1));
	try
	{
		manager.update();
		ADD_FAILURE() << "a NaN sphere is refused by the tree";
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::invalid_parameter));
	}
	// The light stays marked, so the failed change is not forgotten and a later update tries it
	// again.
	EXPECT_TRUE(light->is_changed());
	// The light keeps the sphere it was indexed with and not the refused one, so its entry in the
	// tree still matches and delete_light can remove it.
	EXPECT_TRUE(light->get_bounding_sphere().equals(indexed));
	EXPECT_NO_THROW(manager.delete_light(light->get_id()));
	EXPECT_TRUE(manager.get_light_index().empty());
}
