// Rays against boxes, spheres and triangles, and the trees' ray queries compared with a scan of
// the same elements on random trees.
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/spatial/ray.hpp"
#include "loamwick/spatial/rstar_tree.hpp"
#include "rstar_tree_fixture.hpp"
#include "support/exceptions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace loamwick;
using namespace loamwick::test;

namespace
{
	constexpr float infinity = std::numeric_limits<float>::infinity();
	const AxisAlignedBox unit_box(Vec3(0, 0, 0), Vec3(1, 1, 1));

	// A ray and what should come of it. `entry` is measured in lengths of the direction and
	// matters where `hit` is true; the misses just carry 0.
	struct VolumeCase
	{
		const char *name;
		Vec3 origin;
		Vec3 direction;
		float max_distance;
		bool hit;
		float entry;
	};

	/// Each case's ray against the volume, with its entry where it is met.
	template <std::size_t count, typename Volume, typename Meets>
	void expect_cases(const VolumeCase (&cases)[count], const Volume &volume, Meets meets)
	{
		for (const auto &c : cases)
		{
			// No expected entry is negative, so a hit that leaves this unset shows up as a
			// mismatch.
			float entry = -1;
			const bool hit = meets(Ray(c.origin, c.direction), volume, c.max_distance, entry);
			EXPECT_EQ(hit, c.hit) << c.name;
			if (hit && c.hit)
			{
				EXPECT_FLOAT_EQ(entry, c.entry) << c.name;
			}
		}
	}

	TEST(RayBox, MeetsBoxesWhereTheSlabsOverlap)
	{
		// A ray meets the box if it is in all three slabs at once. "just past a corner" leaves x
		// and y at t = 2 but reaches z = 0 at 1 / 0.49, about 2.04, so it misses. "in units of the
		// direction" covers a gap of 5 in steps of 2, giving 2.5. Along an axis with a zero
		// component the origin itself must lie in the slab, faces included.
		const VolumeCase cases[] = {
			{"from outside", {-5, 0.5f, 0.5f}, {1, 0, 0}, infinity, true, 5},
			{"from inside", {0.5f, 0.5f, 0.5f}, {0, 0, 1}, infinity, true, 0},
			{"box behind the origin", {5, 0.5f, 0.5f}, {1, 0, 0}, infinity, false, 0},
			{"against the direction", {5, 0.5f, 0.5f}, {-1, 0, 0}, infinity, true, 4},
			{"along a face: touching counts", {-5, 1, 0.5f}, {1, 0, 0}, infinity, true, 5},
			{"parallel, outside the slab", {-5, 1.5f, 0.5f}, {1, 0, 0}, infinity, false, 0},
			{"parallel in two axes, on an edge", {0, 1, -3}, {0, 0, 1}, infinity, true, 3},
			{"through the corners", {-1, -1, -1}, {1, 1, 1}, infinity, true, 1},
			{"just past a corner", {-1, -1, -1}, {1, 1, 0.49f}, infinity, false, 0},
			{"in units of the direction", {-5, 0.5f, 0.5f}, {2, 0, 0}, infinity, true, 2.5f},
			{"ends at the entry", {-5, 0.5f, 0.5f}, {1, 0, 0}, 5, true, 5},
			{"ends before the entry", {-5, 0.5f, 0.5f}, {1, 0, 0}, 4.99f, false, 0},
			{"origin on the far face", {1, 0.5f, 0.5f}, {1, 0, 0}, infinity, true, 0},
		};
		expect_cases(cases, unit_box, intersect_ray_box);
		float entry = -1;
		// The z slab has no thickness, so it is entered and left at the same t, 5 + 0.25 = 5.25,
		// and that single point must count as an overlap.
		const AxisAlignedBox flat(Vec3(0, 0, -0.25f), Vec3(3, 3, -0.25f));
		EXPECT_TRUE(intersect_ray_box(Ray({1, 2, 5}, {0, 0, -1}), flat, infinity, entry))
			<< "a box without height, straight down";
		EXPECT_FLOAT_EQ(entry, 5.25f);
	}

	TEST(RaySphere, MeetsSpheresWithinTheirRadius)
	{
		const BoundingSphere sphere(Vec3(0, 0, 0), 2);
		// From x = -10 the surface is reached at x = -2, so the entry is 8, or 8 / 4 = 2 with a
		// direction four long. The touching ray meets the sphere at x = 0, hence 10.
		const VolumeCase cases[] = {
			{"through the centre", {-10, 0, 0}, {1, 0, 0}, infinity, true, 8},
			{"touching", {-10, 2, 0}, {1, 0, 0}, infinity, true, 10},
			{"passing by", {-10, 2.01f, 0}, {1, 0, 0}, infinity, false, 0},
			{"from inside", {0.5f, 0, 0}, {0, 1, 0}, infinity, true, 0},
			{"behind the origin", {10, 0, 0}, {1, 0, 0}, infinity, false, 0},
			{"in units of the direction", {-10, 0, 0}, {4, 0, 0}, infinity, true, 2},
			{"ends before the entry", {-10, 0, 0}, {1, 0, 0}, 7.9f, false, 0},
		};
		expect_cases(cases, sphere, intersect_ray_sphere);
	}

	TEST(RayTriangle, HitsEitherSideAndTheEdges)
	{
		// The long edge is the line x + y = 2, so (1, 1) lies on it and (1.01, 1.01) is beyond it.
		// The slanted ray arrives at (0.75, 0.75, 0) after three lengths of its direction. A ray
		// within the plane is a miss although it crosses the triangle's area.
		const Vec3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
		const struct
		{
			const char *name;
			Vec3 origin;
			Vec3 direction;
			float max_distance;
			bool hit;
			float distance;
		} cases[] = {
			{"from the front", {0.5f, 0.5f, 4}, {0, 0, -1}, infinity, true, 4},
			{"from behind", {0.5f, 0.5f, -4}, {0, 0, 2}, infinity, true, 2},
			{"slanted", {0, 0, 3}, {0.25f, 0.25f, -1}, infinity, true, 3},
			{"on the long edge", {1, 1, 4}, {0, 0, -1}, infinity, true, 4},
			{"on a corner", {2, 0, 4}, {0, 0, -1}, infinity, true, 4},
			{"beside the long edge", {1.01f, 1.01f, 4}, {0, 0, -1}, infinity, false, 0},
			{"within the plane", {-1, 0.5f, 0}, {1, 0, 0}, infinity, false, 0},
			{"behind the origin", {0.5f, 0.5f, -4}, {0, 0, -1}, infinity, false, 0},
			{"beyond the end", {0.5f, 0.5f, 4}, {0, 0, -1}, 3.9f, false, 0},
			{"origin on the triangle", {0.5f, 0.5f, 0}, {0, 0, -1}, infinity, true, 0},
		};
		for (const auto &k : cases)
		{
			float distance = -1;
			const bool hit = intersect_ray_triangle(Ray(k.origin, k.direction), a, b, c,
				k.max_distance, distance);
			EXPECT_EQ(hit, k.hit) << k.name;
			if (hit && k.hit)
			{
				EXPECT_FLOAT_EQ(distance, k.distance) << k.name;
			}
		}
		float distance = -1;
		// The three corners lie on one line and the ray passes through one of them, so the miss
		// must come from the missing area and not from a ray that goes wide.
		EXPECT_FALSE(intersect_ray_triangle(Ray({1, 0, 4}, {0, 0, -1}), a, b, Vec3(1, 0, 0),
			infinity, distance))
			<< "a triangle without area";
	}

	TEST(RayTriangle, ARayThroughASharedEdgeHitsOneOfTheTwoTriangles)
	{
		// Two triangles of a tilted, far-off quad; rays across their diagonal at many points.
		const Vec3 p0(1000.1f, 2000.3f, 5.0f), p1(1003.1f, 2000.3f, 5.7f), p2(1003.1f, 2003.3f, 6.1f),
			p3(1000.1f, 2003.3f, 5.4f);
		for (int i = 1; i < 200; ++i)
		{
			const float s = static_cast<float>(i) / 200.0f;
			// The ray's direction undoes the offset of its origin, so it reaches this point at t =
			// 1. At coordinates of 1000 to 2000 rounding can put the hit slightly to either side
			// of the diagonal. At least one triangle must claim it, or the surface would have a
			// crack; both may.
			const Vec3 on_edge = p0 + (p2 - p0) * s;
			const Ray ray(on_edge + Vec3(0.3f, -0.2f, 50.0f), Vec3(-0.3f, 0.2f, -50.0f));
			float d1 = 0, d2 = 0;
			const bool first = intersect_ray_triangle(ray, p0, p1, p2, infinity, d1);
			const bool second = intersect_ray_triangle(ray, p0, p2, p3, infinity, d2);
			EXPECT_TRUE(first || second) << "at " << s;
		}
	}

	TEST(RayQuery, RefusesInvalidRaysAndLengths)
	{
		BoxTree tree;
		// The box contains the point (0, 0, 0) where the finite rays start, so a query that
		// collected before refusing could leave this id in `ids`.
		tree.add(unit_box, 1);
		std::vector<std::uint32_t> ids;
		const auto none = [](std::uint32_t, float) { return infinity; };
		// Comparisons such as `nan < 0` are false, so a check for negative lengths alone would let
		// this value pass.
		const float nan = std::numeric_limits<float>::quiet_NaN();
		// The direction of 1e-20 has a squared length of 1e-40, below the smallest normal float of
		// about 1.2e-38, so it is refused like a zero one. Both query forms must give the same
		// message.
		const struct
		{
			const char *name;
			Ray ray;
			float max_distance;
			std::wstring message;
		} cases[] = {
			{"no direction", Ray({0, 0, 0}, {0, 0, 0}), infinity,
				L"Invalid ray ray: [origin] <0, 0, 0> [direction] <0, 0, 0>."},
			{"too short a direction", Ray({0, 0, 0}, {1e-20f, 0, 0}), infinity,
				L"Invalid ray ray: [origin] <0, 0, 0> [direction] <1e-20, 0, 0>."},
			{"origin not finite", Ray({nan, 0, 0}, {1, 0, 0}), infinity,
				L"Invalid ray ray: [origin] <nan, 0, 0> [direction] <1, 0, 0>."},
			{"negative length", Ray({0, 0, 0}, {1, 0, 0}), -1, L"Invalid ray length -1."},
			{"length not a number", Ray({0, 0, 0}, {1, 0, 0}), nan, L"Invalid ray length nan."},
		};
		for (const auto &c : cases)
		{
			const auto e = thrown_by([&] { tree.intersect_ray(c.ray, c.max_distance, none); });
			EXPECT_EQ(e.get_type_name(), L"invalid_parameter") << c.name;
			EXPECT_EQ(e.get_description(), c.message) << c.name;
			EXPECT_EQ(thrown_by([&] { tree.intersect(c.ray, c.max_distance, ids); }).get_description(),
				c.message)
				<< c.name;
		}
		EXPECT_TRUE(ids.empty());
	}

	TEST(RayQuery, AnEmptyTreeOffersNothing)
	{
		SphereTree tree;
		int offered = 0;
		// Infinity is the result for no hit. The callback returns 0, so a call to it would show in
		// the result as well as in the count.
		EXPECT_EQ(tree.intersect_ray(Ray({0, 0, 0}, {1, 0, 0}), infinity,
					  [&](std::uint32_t, float) {
						  ++offered;
						  return 0.0f;
					  }),
			infinity);
		EXPECT_EQ(offered, 0);
	}

	/// A random field of elements in a tree and beside it, and random rays through it.
	template <typename Tree>
	class RayField
	{
	public:
		using Volume = typename Tree::Volume;

		explicit RayField(unsigned seed) : rng(seed)
		{
			for (std::uint32_t id = 0; id < 3000; ++id)
			{
				// The tree is given the very volume kept in `elements`, already of its own kind,
				// so both sides hold equal values. After the 600 removals 2400 elements remain in
				// each.
				elements.push_back({random_volume(), id});
				tree.add(elements.back().volume, id);
			}
			// Removals condense nodes and reinsert, so the tree is not only grown.
			for (int i = 0; i < 600; ++i)
			{
				const std::size_t at = std::uniform_int_distribution<std::size_t>(0, elements.size() - 1)(rng);
				tree.remove(elements[at].volume, elements[at].id);
				elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(at));
			}
			tree.check_tree();
		}

		/// Axis-aligned rays now and then: their zero components are the slab test's edge case.
		Ray random_ray()
		{
			const Vec3 origin(coordinate(-20, 120), coordinate(-20, 120), coordinate(-20, 120));
			Vec3 direction(coordinate(-1, 1), coordinate(-1, 1), coordinate(-1, 1));
			switch (std::uniform_int_distribution<int>(0, 3)(rng))
			{
			case 0:
				direction = Vec3(0, 0, direction.z < 0 ? -1.0f : 1.0f);
				break;
			case 1:
				direction.y = 0;
				break;
			default:
				break;
			}
			// A direction shorter than 0.01 is replaced, because the queries refuse rays whose
			// direction is too short.
			if (direction.dot(direction) < 1e-4f)
			{
				direction = Vec3(1, 0, 0);
			}
			// Aimed into the field half of the time.
			if (std::uniform_int_distribution<int>(0, 1)(rng) == 0)
			{
				// Replaces whatever was chosen above, so about one ray in eight stays parallel to
				// z and one in eight keeps only its zero y. The direction is not normalized: t = 1
				// is the point aimed at.
				direction = Vec3(coordinate(0, 100), coordinate(0, 100), coordinate(0, 100)) - origin;
			}
			return Ray(origin, direction);
		}

		/// What the ray's test makes of an element: a hit some way behind the volume's entry, or
		/// a miss, fixed per id.
		static float own_hit(std::uint32_t id, float entry)
		{
			// Ids divisible by 5 miss. The others hit at or behind the entry, so the nearest
			// volume need not hold the nearest hit: id 13 entered at 10 hits at 10 + 6 * 0.75 =
			// 14.5, while id 7 entered at 12 hits at 12. A query that stopped at its first hit
			// would return the wrong one.
			return id % 5 == 0 ? infinity : entry + static_cast<float>(id % 7) * 0.75f;
		}

		bool meets(const Ray &ray, const Volume &volume, float max_distance, float &entry) const
		{
			if constexpr (std::is_same_v<Volume, AxisAlignedBox>)
			{
				return intersect_ray_box(ray, volume, max_distance, entry);
			}
			else
			{
				return intersect_ray_sphere(ray, volume, max_distance, entry);
			}
		}

		struct Element
		{
			Volume volume;
			std::uint32_t id;
		};

		Tree tree;
		std::vector<Element> elements;

	private:
		float coordinate(float low, float high)
		{
			return std::uniform_real_distribution<float>(low, high)(rng);
		}

		Volume random_volume()
		{
			const Vec3 at(coordinate(0, 100), coordinate(0, 100), coordinate(0, 100));
			const float size = coordinate(0, 4);
			if constexpr (std::is_same_v<Volume, AxisAlignedBox>)
			{
				// Some without height, like floor tiles.
				const float height = std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? 0.0f : coordinate(0, 4);
				return AxisAlignedBox(at, at + Vec3(size, coordinate(0, 4), height));
			}
			else
			{
				return BoundingSphere(at, size);
			}
		}

		std::mt19937 rng;
	};

	template <typename Tree>
	class RayQueryOnRandomTrees : public testing::Test
	{
	};

	using Trees = testing::Types<BoxTree, SphereTree>;
	TYPED_TEST_SUITE(RayQueryOnRandomTrees, Trees);

	TYPED_TEST(RayQueryOnRandomTrees, FindsWhatAScanOfEveryElementFinds)
	{
		for (unsigned seed = 1; seed <= 3; ++seed)
		{
			RayField<TypeParam> field(seed);
			for (int r = 0; r < 300; ++r)
			{
				const Ray ray = field.random_ray();
				// Every third ray is cut off at 60 lengths of its direction. That shortens rays
				// with a drawn direction, at most about 1.7 long; an aimed ray usually runs far
				// past the field even so.
				const float max_distance = r % 3 == 0 ? 60.0f : infinity;

				// Every element the scan finds, the collecting query finds, and no other.
				std::vector<std::uint32_t> expected;
				// Both stay at infinity when the ray meets nothing, which is also what
				// intersect_ray() must return then. The results are compared without a tolerance.
				float nearest_entry = infinity;
				float nearest_own = infinity;
				for (const auto &element : field.elements)
				{
					float entry = 0;
					if (field.meets(ray, element.volume, max_distance, entry))
					{
						expected.push_back(element.id);
						nearest_entry = std::min(nearest_entry, entry);
						nearest_own = std::min(nearest_own, field.own_hit(element.id, entry));
					}
				}
				std::vector<std::uint32_t> found;
				field.tree.intersect(ray, max_distance, found);
				std::sort(expected.begin(), expected.end());
				std::sort(found.begin(), found.end());
				ASSERT_EQ(found, expected) << "seed " << seed << " ray " << r;

				// The nearest volume, with the volume as the element's own hit.
				EXPECT_EQ(field.tree.intersect_ray(ray, max_distance,
							  [](std::uint32_t, float entry) { return entry; }),
					nearest_entry)
					<< "seed " << seed << " ray " << r;

				// The nearest own hit, offered nearest volume first.
				float last_entry = 0;
				// The callback keeps the last entry between calls to check that entries do not
				// decrease; equal ones are allowed. This order is what lets a query stop once the
				// next volume begins behind the best hit.
				const float nearest = field.tree.intersect_ray(ray, max_distance,
					[&](std::uint32_t id, float entry) {
						EXPECT_GE(entry, last_entry) << "seed " << seed << " ray " << r;
						last_entry = entry;
						return RayField<TypeParam>::own_hit(id, entry);
					});
				EXPECT_EQ(nearest, nearest_own) << "seed " << seed << " ray " << r;
			}
		}
	}

	TYPED_TEST(RayQueryOnRandomTrees, StopsAtTheNearestHit)
	{
		// A row of 2 000 elements, all on the ray; the ones at the front miss.
		TypeParam tree;
		// Element `id` covers x from 2 * id to 2 * id + 1 in either kind of tree, so the ray from
		// x = -10 enters it at 2 * id + 10. Ids 0 to 9 miss, and id 10 gives the nearest hit at
		// 30. Id 11 begins at 32 and must not be offered.
		for (std::uint32_t id = 0; id < 2000; ++id)
		{
			const float x = 2.0f * static_cast<float>(id);
			if constexpr (std::is_same_v<typename TypeParam::Volume, AxisAlignedBox>)
			{
				tree.add(AxisAlignedBox(Vec3(x, 0, 0), Vec3(x + 1, 1, 1)), id);
			}
			else
			{
				tree.add(BoundingSphere(Vec3(x + 0.5f, 0.5f, 0.5f), 0.5f), id);
			}
		}
		std::vector<std::uint32_t> offered;
		const float nearest = tree.intersect_ray(Ray({-10, 0.5f, 0.5f}, {1, 0, 0}), infinity,
			[&](std::uint32_t id, float entry) {
				offered.push_back(id);
				return id < 10 ? infinity : entry;
			});
		EXPECT_FLOAT_EQ(nearest, 30.0f);
		// Has to be an ASSERT, since the next line reads eleven ids. They are sorted first because
		// the test asks which elements were offered, not in what order.
		ASSERT_GE(offered.size(), 11u);
		std::vector<std::uint32_t> first(offered.begin(), offered.begin() + 11);
		std::sort(first.begin(), first.end());
		EXPECT_EQ(first, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
		// Only what lies within the slack of the hit comes after it.
		EXPECT_LE(offered.size(), 11u);
	}
}
