// Light selection against a plain rendering of its rules: the six faces of the box turned and
// normalised one by one, each candidate's radii computed afresh, a stable sort by class. The
// candidates are those the manager's own sphere tree returns, in its order, so that lights of
// equal class must come out in the same order. Randomised worlds change lights, surfaces and the
// index between passes, to catch anything the selection keeps from one call to the next.
#include "loamwick/image/material_surface.hpp"
#include "loamwick/scene/light_manager.hpp"
#include "loamwick/spatial/abstract_rstar_tree.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace loamwick;

namespace
{
	using Transform = std::array<float, 12>;

	Frustum reference_box_frustum(const AxisAlignedBox &box, const Transform &m)
	{
		const Vec4 faces[6] = {Vec4(-1, 0, 0, box.max.x), Vec4(1, 0, 0, -box.min.x),
			Vec4(0, -1, 0, box.max.y), Vec4(0, 1, 0, -box.min.y), Vec4(0, 0, -1, box.max.z),
			Vec4(0, 0, 1, -box.min.z)};
		const auto rotate = [&m](const Vec3 &v) {
			return Vec3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
				m[8] * v.x + m[9] * v.y + m[10] * v.z);
		};
		Frustum frustum;
		for (unsigned i = 0; i < 6; ++i)
		{
			const Vec3 n = faces[i].xyz();
			const Vec3 on_plane = rotate(n * -faces[i].w) + Vec3(m[3], m[7], m[11]);
			const Vec3 moved = rotate(n);
			const float length = std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z);
			const Vec3 unit = length > 0.0f ? moved / length : moved;
			frustum.set_plane(i, Vec4(unit, -(unit.x * on_plane.x + unit.y * on_plane.y
												+ unit.z * on_plane.z)));
		}
		frustum.set_plane_mask(63);
		return frustum;
	}

	Vec4 absmax(const Vec4 &p, const Vec4 &q)
	{
		Vec4 result = p;
		for (int i = 0; i < 4; ++i)
		{
			if (std::abs(p[i]) < std::abs(q[i]))
			{
				result[i] = q[i];
			}
		}
		return result;
	}

	Light::Radii reference_radii(const Light &light, const Light::Radii &thresholds,
		const MaterialSurface &surface)
	{
		const Vec4 a = light.get_ambient() * surface.get_ambient();
		const Vec4 d = light.get_diffuse() * surface.get_diffuse();
		const Vec4 s = light.get_specular() * surface.get_specular();
		const Vec4 c1 = absmax(a, absmax(d, a + d));
		const Vec4 c2 = absmax(c1, absmax(s, c1 + s));
		const float intensity = std::max({std::abs(c2.x), std::abs(c2.y), std::abs(c2.z)});
		const Vec4 &k = light.get_attenuation();
		const bool positional = light.get_position().w != 0.0f;
		Light::Radii radii{};
		for (std::size_t j = 0; j < radii.size(); ++j)
		{
			const float t = thresholds[j];
			if (k.z > 0.0f && positional)
			{
				radii[j] = intensity < t * k.x
					? -std::numeric_limits<float>::infinity()
					: k.w + (std::sqrt(4.0f * t * (intensity - t * k.x) * k.z + t * t * k.y * k.y)
								- t * k.y) / (2.0f * t * k.z);
			}
			else if (k.y > 0.0f && positional)
			{
				radii[j] = intensity < t * k.x ? -std::numeric_limits<float>::infinity()
											   : (intensity - t * k.x) / (t * k.y) + k.w;
			}
			else
			{
				radii[j] = Light::unbounded_radius;
			}
		}
		return radii;
	}

	int reference_class(const Vec3 &p, const Frustum &box, const Light::Radii &radii)
	{
		float v = std::numeric_limits<float>::max();
		for (unsigned i = 0; i < 6; ++i)
		{
			const Vec4 &plane = box.get_plane(i);
			v = std::min(v, plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w);
		}
		for (int j = 0; j < 8; ++j)
		{
			if (v < -radii[static_cast<std::size_t>(j)])
			{
				return j - 1;
			}
		}
		return 7;
	}

	struct Expected
	{
		std::array<const Light *, 8> slots{};
		bool warned = false;
	};

	Expected reference_selection(LightManager &manager, const AxisAlignedBox &box,
		const Transform &transform, const MaterialSurface &surface)
	{
		const Frustum frustum = reference_box_frustum(box, transform);
		std::vector<std::uint32_t> ids;
		// The query only updates the tree's plane caches, which decide no result.
		const_cast<AbstractRStarTree &>(manager.get_light_index()).intersect_frustum(frustum, ids);
		std::vector<std::pair<int, const Light *>> ranked;
		const auto consider = [&](const Light &light) {
			if (!light.is_enabled())
			{
				return;
			}
			const int c = reference_class(light.get_position().xyz(), frustum,
				reference_radii(light, manager.get_thresholds(), surface));
			if (c >= 0)
			{
				ranked.emplace_back(c, &light);
			}
		};
		for (const std::uint32_t id : ids)
		{
			const auto found = manager.get_lights().find(id);
			if (found != manager.get_lights().end())
			{
				consider(*found->second);
			}
		}
		for (const auto &[id, light] : manager.get_global_lights())
		{
			consider(*light);
		}
		std::stable_sort(ranked.begin(), ranked.end(),
			[](const auto &p, const auto &q) { return p.first > q.first; });
		Expected expected;
		for (std::size_t i = 0; i < ranked.size() && i < 8; ++i)
		{
			expected.slots[i] = ranked[i].second;
		}
		expected.warned = ranked.size() > 8 && ranked[8].first == ranked[0].first;
		return expected;
	}

	/// Object ids of the warnings about too many lights, in the order logged.
	std::vector<std::uint32_t> warned_ids()
	{
		std::istringstream lines(test::read_file("warnings.log"));
		const std::string prefix = "Too many lights for object ";
		std::vector<std::uint32_t> ids;
		for (std::string line; std::getline(lines, line);)
		{
			if (line.rfind(prefix, 0) == 0)
			{
				ids.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(prefix.size()))));
			}
		}
		return ids;
	}

	class RandomWorld
	{
	public:
		explicit RandomWorld(unsigned seed) : random(seed) {}

		float uniform(float low, float high)
		{
			return std::uniform_real_distribution<float>(low, high)(random);
		}
		bool chance(float p) { return uniform(0.0f, 1.0f) < p; }
		Vec3 point(float extent, float height)
		{
			return Vec3(uniform(-extent, extent), uniform(-extent, extent), uniform(0.0f, height));
		}

		Vec4 colour()
		{
			if (chance(0.2f))
			{
				return Vec4(0, 0, 0, 0);
			}
			Vec4 c(uniform(0.0f, 1.2f), uniform(0.0f, 1.2f), uniform(0.0f, 1.2f), uniform(0, 1));
			if (chance(0.05f))
			{
				c.y = -c.y; // a light that darkens
			}
			return c;
		}

		Vec4 attenuation()
		{
			const float kinds = uniform(0.0f, 1.0f);
			if (kinds < 0.02f)
			{
				return Vec4(1, 0, 0, 0); // no distance attenuation: reaches everywhere
			}
			if (kinds < 0.07f)
			{
				return Vec4(uniform(0.0f, 2.0f), uniform(1.0f, 4.0f), 0, uniform(0.0f, 2.0f));
			}
			if (kinds < 0.3f)
			{
				return Vec4(8.0f, 0.5f, 0.5f, 0); // the stronger thresholds are out of reach
			}
			return Vec4(uniform(0.0f, 1.0f), uniform(0.0f, 0.6f), uniform(0.2f, 1.0f),
				chance(0.2f) ? uniform(-1.0f, 3.0f) : 0.0f);
		}

		/// Position, colours and attenuation of a new kind of light.
		void reshape(Light &light, float extent)
		{
			const bool directional = chance(0.02f);
			light.set_position(Vec4(point(extent, 10.0f), directional ? 0.0f : 1.0f));
			light.set_ambient(colour());
			light.set_diffuse(colour());
			light.set_specular(chance(0.5f) ? Vec4(0, 0, 0, 0) : colour());
			light.set_attenuation(attenuation());
		}

		MaterialSurface surface()
		{
			MaterialSurface s;
			const auto part = [&] {
				return chance(0.5f) ? Vec4(1, 1, 1, 1)
									: Vec4(uniform(0, 1.5f), uniform(0, 1.5f), uniform(0, 1.5f), 1);
			};
			s.set_ambient(part());
			s.set_diffuse(part());
			s.set_specular(chance(0.5f) ? Vec4(0, 0, 0, 1) : part());
			return s;
		}

		/// A rotation about a random axis, a uniform scale and a translation.
		Transform transform(float extent)
		{
			if (chance(0.2f))
			{
				const Vec3 t = point(extent, 2.0f);
				return {1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z};
			}
			const Vec3 axis = Vec3(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)).normalized();
			const float angle = uniform(0.0f, 6.2831853f);
			const float c = std::cos(angle);
			const float s = std::sin(angle);
			const float k = 1.0f - c;
			const float scale = chance(0.5f) ? 1.0f : uniform(0.25f, 3.0f);
			const Vec3 t = point(extent, 2.0f);
			const float x = axis.x, y = axis.y, z = axis.z;
			return {scale * (c + x * x * k), scale * (x * y * k - z * s), scale * (x * z * k + y * s),
				t.x, scale * (y * x * k + z * s), scale * (c + y * y * k), scale * (y * z * k - x * s),
				t.y, scale * (z * x * k - y * s), scale * (z * y * k + x * s), scale * (c + z * z * k),
				t.z};
		}

		AxisAlignedBox box()
		{
			const Vec3 low = point(2.0f, 1.0f);
			Vec3 size(uniform(0.0f, 4.0f), uniform(0.0f, 4.0f), uniform(0.0f, 4.0f));
			if (chance(0.2f))
			{
				size.z = 0.0f; // a flat tile
			}
			return {low, low + size};
		}

		std::mt19937 random;
	};

	struct SubMeshCase
	{
		AxisAlignedBox box;
		Transform transform;
		MaterialSurface surface;
		LightManager::LightSlots slots;
	};
}

TEST(LightSelection, BoxFacesAreTheOnesNormalisedOneByOne)
{
	RandomWorld world(5);
	for (int i = 0; i < 2000; ++i)
	{
		const AxisAlignedBox box = world.box();
		Transform transform = world.transform(100.0f);
		if (i % 7 == 0)
		{
			transform[1] = 0.0f; // exact zeros whose signs the rotation must keep
			transform[4] = -0.0f;
		}
		const Frustum expected = reference_box_frustum(box, transform);
		const Frustum actual = LightManager::box_frustum(box, transform);
		ASSERT_EQ(actual.get_plane_mask(), 63);
		for (unsigned p = 0; p < 6; ++p)
		{
			for (int c = 0; c < 4; ++c)
			{
				ASSERT_EQ(std::bit_cast<std::uint32_t>(actual.get_plane(p)[c]),
					std::bit_cast<std::uint32_t>(expected.get_plane(p)[c]))
					<< "case " << i << " plane " << p << " coefficient " << c;
			}
		}
	}
}

// Many passes over one world in which lights move, change colour and reach, are switched on and
// off (with and without re-indexing in between), are added and deleted, and the surfaces change:
// every slot and every warning as the rules give them.
TEST(LightSelection, EverySelectionMatchesTheRulesSlotBySlotAndWarningByWarning)
{
	constexpr float world_extent = 100.0f;
	for (const unsigned seed : {1u, 2u, 3u})
	{
		RandomWorld world(seed);
		LightManager manager;
		std::vector<LightManager::LightPtr> lights;
		const auto add = [&](float extent) {
			auto light = manager.add_light();
			world.reshape(*light, extent);
			light->set_enabled(world.chance(0.8f));
			lights.push_back(light);
		};
		for (int i = 0; i < 80; ++i)
		{
			add(world_extent);
		}
		// A crowd of strong lights around the origin: more than eight of the best class.
		for (int i = 0; i < 14; ++i)
		{
			auto light = manager.add_light();
			light->set_position(Vec4(world.point(1.5f, 2.0f), 1));
			light->set_attenuation(Vec4(0.1f, 0.1f, 0.1f, 0));
			light->set_enabled(true);
			lights.push_back(light);
		}
		manager.update();

		std::vector<SubMeshCase> parts(60);
		for (std::size_t i = 0; i < parts.size(); ++i)
		{
			const float extent = i < 15 ? 1.0f : world_extent; // the first ones in the crowd
			parts[i] = {world.box(), world.transform(extent), world.surface(), {}};
		}

		std::vector<std::uint32_t> expected_warnings;
		const std::uint32_t first_id = 100000 * seed;
		std::uint32_t object_id = first_id;
		std::size_t compared = 0;
		std::size_t filled_slots = 0;
		std::size_t unfilled = 0;
		for (int pass = 0; pass < 40; ++pass)
		{
			for (SubMeshCase &part : parts)
			{
				const Expected expected =
					reference_selection(manager, part.box, part.transform, part.surface);
				++object_id;
				if (pass % 2 == 0)
				{
					manager.select_lights(part.box, part.transform, part.surface, object_id,
						part.slots);
				}
				else
				{
					part.slots = manager.select_lights(part.box, part.transform, part.surface,
						object_id);
				}
				for (std::size_t s = 0; s < 8; ++s)
				{
					ASSERT_EQ(part.slots[s].get(), expected.slots[s])
						<< "seed " << seed << " pass " << pass << " object " << object_id
						<< " slot " << s;
					filled_slots += expected.slots[s] != nullptr;
					unfilled += expected.slots[s] == nullptr;
				}
				if (expected.warned)
				{
					expected_warnings.push_back(object_id);
				}
				++compared;
			}

			// Changes between passes, each only sometimes followed by re-indexing.
			for (auto &light : lights)
			{
				const float what = world.uniform(0.0f, 1.0f);
				if (what < 0.05f)
				{
					light->set_enabled(!light->is_enabled());
				}
				else if (what < 0.08f)
				{
					light->set_position(Vec4(world.point(world_extent, 10.0f), light->get_position().w));
				}
				else if (what < 0.11f)
				{
					light->set_diffuse(world.colour());
				}
				else if (what < 0.13f)
				{
					light->set_attenuation(world.attenuation());
				}
				else if (what < 0.14f)
				{
					world.reshape(*light, world_extent);
				}
			}
			for (SubMeshCase &part : parts)
			{
				if (world.chance(0.1f))
				{
					part.surface = world.surface();
				}
				if (world.chance(0.05f))
				{
					part.transform = world.transform(world_extent);
				}
			}
			if (pass % 10 == 4 && lights.size() > 10)
			{
				const std::size_t gone = static_cast<std::size_t>(world.uniform(0, 10));
				manager.delete_light(lights[gone]->get_id());
				lights.erase(lights.begin() + static_cast<std::ptrdiff_t>(gone));
				add(world_extent);
			}
			if (pass % 3 != 2)
			{
				manager.update();
			}
		}
		EXPECT_EQ(compared, 40u * parts.size());
		EXPECT_GT(filled_slots, compared) << "the worlds must light their boxes";
		EXPECT_GT(unfilled, compared / 4) << "and leave slots empty";
		EXPECT_GT(expected_warnings.size(), 20u) << "the crowd must be too large";
		EXPECT_LT(expected_warnings.size(), compared / 2);

		std::vector<std::uint32_t> logged;
		for (const std::uint32_t id : warned_ids())
		{
			if (id > first_id && id <= object_id)
			{
				logged.push_back(id);
			}
		}
		EXPECT_EQ(logged, expected_warnings) << "seed " << seed;
	}
}

// What the selection knows between calls must follow every change it depends on.
TEST(LightSelection, ChangesBetweenSelectionsAreSeen)
{
	LightManager manager;
	const AxisAlignedBox box(Vec3(0, 0, 0), Vec3(1, 1, 1));
	const Transform identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
	MaterialSurface white;
	white.set_ambient(Vec4(1, 1, 1, 1));
	white.set_diffuse(Vec4(1, 1, 1, 1));
	white.set_specular(Vec4(1, 1, 1, 1));

	const auto lamp = manager.add_light();
	lamp->set_position(Vec4(4, 0.5f, 0.5f, 1));
	lamp->set_ambient(Vec4(0, 0, 0, 0));
	lamp->set_specular(Vec4(0, 0, 0, 0));
	lamp->set_diffuse(Vec4(1, 1, 1, 0));
	lamp->set_attenuation(Vec4(0.1f, 0.5f, 0.5f, 0));
	lamp->set_enabled(true);
	manager.update();

	LightManager::LightSlots slots;
	const auto selected = [&] {
		manager.select_lights(box, identity, white, 1, slots);
		return slots[0];
	};
	ASSERT_EQ(selected(), lamp);
	EXPECT_EQ(LightManager::classify(lamp->get_position().xyz(),
				  LightManager::box_frustum(box, identity),
				  lamp->get_radii(manager.get_thresholds(), white)),
		5)
		<< "3 units off a face";

	// A weaker colour shrinks the radii at once, without re-indexing.
	lamp->set_diffuse(Vec4(0.001f, 0.001f, 0.001f, 0));
	EXPECT_EQ(selected(), nullptr);
	lamp->set_diffuse(Vec4(1, 1, 1, 0));
	EXPECT_EQ(selected(), lamp);

	// So does a darker surface, and the lamp comes back with the white one.
	MaterialSurface dark = white;
	dark.set_diffuse(Vec4(0.001f, 0.001f, 0.001f, 1));
	manager.select_lights(box, identity, dark, 1, slots);
	EXPECT_EQ(slots[0], nullptr);
	EXPECT_EQ(selected(), lamp);

	// Switched off the lamp is skipped; switched on again after the update it is found with
	// the reach it was indexed with.
	lamp->set_enabled(false);
	EXPECT_EQ(selected(), nullptr);
	lamp->set_enabled(true);
	EXPECT_EQ(selected(), lamp);
	lamp->set_enabled(false);
	manager.update();
	EXPECT_EQ(selected(), nullptr);
	lamp->set_enabled(true);
	EXPECT_EQ(selected(), lamp) << "on again, not yet re-indexed";

	// Deleted, the lamp is gone from every selection; a new light may take its place.
	manager.delete_light(lamp->get_id());
	EXPECT_EQ(selected(), nullptr);
	const auto sun = manager.add_light();
	sun->set_position(Vec4(0, 10, 20, 0));
	sun->set_enabled(true);
	EXPECT_EQ(selected(), sun) << "still indexed with the default reach, which covers the box";
	manager.update();
	EXPECT_EQ(selected(), sun);
	manager.clear();
	EXPECT_EQ(selected(), nullptr);
	EXPECT_EQ(slots[0], nullptr);
}
