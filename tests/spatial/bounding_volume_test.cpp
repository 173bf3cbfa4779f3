/*
 * Checks boxes, spheres and the frustum against values worked out by hand, mostly as tables of
 * named cases whose name is printed when a check fails. The small builders at the top keep those
 * tables readable, and the tests share no mutable state, so they can run in any order. Much of the
 * weight is on ties and limits: touching boxes intersect but touching spheres do not, and a volume
 * that just touches a plane counts as straddling it. The frustum cases add the plane cache and
 * masks that carry results from one call to the next.
 */
#include "loamwick/spatial/axis_aligned_box.hpp"
#include "loamwick/spatial/bounding_sphere.hpp"
#include "loamwick/spatial/frustum.hpp"
#include "loamwick/core/extended_exception.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace loamwick;

namespace
{
	constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();
	constexpr float inf = std::numeric_limits<float>::infinity();

	AxisAlignedBox box(float x0, float y0, float z0, float x1, float y1, float z1)
	{
		return AxisAlignedBox(Vec3(x0, y0, z0), Vec3(x1, y1, z1));
	}

	BoundingSphere sphere(float x, float y, float z, float r)
	{
		return BoundingSphere(Vec3(x, y, z), r);
	}

	// Goes through the type's wide stream operator, so comparing the result checks the printed
	// format as well as the values.
	template <typename T>
	std::wstring text(const T &value)
	{
		std::wostringstream s;
		s << value;
		return s.str();
	}
}

TEST(BoundingVolume, Validity)
{
	struct BoxCase
	{
		const char *name;
		AxisAlignedBox box;
		bool valid;
	};
	// Equal corners are allowed, so a single point is a valid box. The limit on coordinates lies
	// between 3e12 and 4e12 and holds for both signs. NaN has to be refused wherever it stands,
	// although every ordered comparison with it is false.
	const BoxCase boxes[] = {
		{"point", box(1, 2, 3, 1, 2, 3), true},
		{"unit", box(0, 0, 0, 1, 1, 1), true},
		{"min x above max x", box(2, 0, 0, 1, 1, 1), false},
		{"min z above max z", box(0, 0, 2, 1, 1, 1), false},
		{"cube of 4e12 above the limit", box(0, 0, 0, 4e12f, 1, 1), false},
		{"cube of -4e12 above the limit", box(-4e12f, 0, 0, 1, 1, 1), false},
		{"3e12 within the limit", box(-3e12f, 0, 0, 3e12f, 1, 1), true},
		{"NaN min", box(not_a_number, 0, 0, 1, 1, 1), false},
		{"NaN max", box(0, 0, 0, 1, 1, not_a_number), false},
		{"infinite", box(0, 0, 0, inf, 1, 1), false},
	};
	for (const auto &c : boxes)
	{
		EXPECT_EQ(c.box.is_valid(), c.valid) << c.name;
	}

	struct SphereCase
	{
		const char *name;
		BoundingSphere sphere;
		bool valid;
	};
	// The reach case has a centre at 3e12 and a radius of 1e12. Neither is too large alone, but
	// the sphere extends to 4e12, so the two must be judged together.
	const SphereCase spheres[] = {
		{"radius 0", sphere(1, 2, 3, 0), true},
		{"radius -1", sphere(0, 0, 0, -1), false},
		{"reach of 4e12", sphere(3e12f, 0, 0, 1e12f), false},
		{"NaN radius", sphere(0, 0, 0, not_a_number), false},
		{"NaN centre", sphere(0, not_a_number, 0, 1), false},
		{"infinite radius", sphere(0, 0, 0, inf), false},
	};
	for (const auto &c : spheres)
	{
		EXPECT_EQ(c.sphere.is_valid(), c.valid) << c.name;
	}
}

TEST(BoundingVolume, EqualityWithinTolerance)
{
	// The tolerance is 0.00001 per component and includes the bound itself; 0.000011 is already
	// too far.
	EXPECT_TRUE(box(0, 0, 0, 1, 1, 1).equals(box(0.00001f, 0, 0, 1, 1, 1)));
	EXPECT_FALSE(box(0, 0, 0, 1, 1, 1).equals(box(0, 0, 0.000011f, 1, 1, 1)));
	EXPECT_FALSE(box(0, 0, 0, 1, 1, 1).equals(box(0, 0, 0, 1, 1, 1.001f)));
	// A difference with NaN must count as unequal, so the test cannot be written as "not greater
	// than the tolerance".
	EXPECT_FALSE(box(0, 0, 0, 1, 1, 1).equals(box(not_a_number, 0, 0, 1, 1, 1)));
	// Centre and radius are both off by the full tolerance here and still match, so the
	// differences are not added up.
	EXPECT_TRUE(sphere(0, 0, 0, 0).equals(sphere(-0.00001f, 0, 0, 0.00001f)));
	EXPECT_FALSE(sphere(0, 0, 0, 0).equals(sphere(0, 0, 0, 0.000011f)));
	EXPECT_FALSE(sphere(0, 0, 0, 1).equals(sphere(0, 0.001f, 0, 1)));
}

TEST(BoundingVolume, BoxMeasures)
{
	AxisAlignedBox merged = box(0, 0, 0, 1, 1, 1);
	// The smaller minimum and larger maximum are taken on each axis: x runs from min(0, -1) to
	// max(1, 0.5), and y ends at max(1, 3).
	merged.merge(box(-1, 0.5f, 0.5f, 0.5f, 3, 0.75f));
	EXPECT_EQ(text(merged), L"axis_aligned_box: [min] <-1, 0, 0> [max] <1, 3, 1>");

	const AxisAlignedBox a = box(0, 0, 0, 2, 3, 4);
	EXPECT_FLOAT_EQ(a.get_volume(), 24.0f);
	// The margin is the sum of one edge per axis, 2 + 3 + 4, and not the surface area.
	EXPECT_FLOAT_EQ(a.get_margin(), 9.0f);
	// The shared part runs from 1 to 2, 1 to 3 and 1 to 4 on the three axes.
	EXPECT_FLOAT_EQ(a.get_overlap_volume(box(1, 1, 1, 5, 5, 5)), 1 * 2 * 3);
	EXPECT_FLOAT_EQ(a.get_overlap_volume(box(2, 0, 0, 3, 3, 4)), 0.0f); // touching
	// Separated on all axes, the raw extents are 2 - 5, 3 - 5 and 4 - 5. Multiplied they would
	// give -6, so a gap has to end in 0 before it reaches the product.
	EXPECT_FLOAT_EQ(a.get_overlap_volume(box(5, 5, 5, 6, 6, 6)), 0.0f);
	EXPECT_FLOAT_EQ(a.get_lower_bound(1), 0.0f);
	EXPECT_FLOAT_EQ(a.get_upper_bound(2), 4.0f);

	EXPECT_TRUE(a.intersects(box(2, 3, 4, 5, 5, 5))); // touching at a corner
	EXPECT_TRUE(a.intersects(box(2, 0, 0, 3, 1, 1))); // touching on a face
	EXPECT_FALSE(a.intersects(box(2.001f, 0, 0, 3, 1, 1)));
	EXPECT_TRUE(a.encloses(box(0, 0, 0, 2, 3, 4)));
	// A box without volume is enclosed like any other, and shared faces count as enclosed.
	EXPECT_TRUE(a.encloses(box(1, 1, 1, 1, 1, 1)));
	EXPECT_FALSE(a.encloses(box(1, 1, 1, 1, 1, 4.5f)));
}

TEST(BoundingVolume, SphereMerge)
{
	struct Case
	{
		const char *name;
		BoundingSphere grown;
		BoundingSphere other;
		BoundingSphere expected;
	};
	// For separate or overlapping spheres the new radius is (distance + both radii) / 2, and the
	// centre moves towards the other by the growth in radius. In the unequal case that is (10 + 1
	// + 3) / 2 = 7, with the centre moved by 7 - 1 = 6. Concentric spheres have no direction to
	// move in, so the larger one must be kept without dividing by the distance.
	const Case cases[] = {
		{"already encloses the other", sphere(0, 0, 0, 5), sphere(1, 0, 0, 1), sphere(0, 0, 0, 5)},
		{"enclosed by the other", sphere(1, 0, 0, 1), sphere(0, 0.5f, 0, 5),
			sphere(0, 0.5f, 0, 5)},
		{"apart", sphere(0, 0, 0, 1), sphere(4, 0, 0, 1), sphere(2, 0, 0, 3)},
		{"apart, unequal", sphere(0, 0, 0, 1), sphere(0, 10, 0, 3), sphere(0, 6, 0, 7)},
		{"overlapping", sphere(0, 0, 0, 2), sphere(0, 0, 2, 2), sphere(0, 0, 1, 3)},
		{"concentric, smaller", sphere(1, 1, 1, 1), sphere(1, 1, 1, 2), sphere(1, 1, 1, 2)},
		{"concentric, larger", sphere(1, 1, 1, 3), sphere(1, 1, 1, 2), sphere(1, 1, 1, 3)},
	};
	for (const auto &c : cases)
	{
		BoundingSphere grown = c.grown;
		grown.merge(c.other);
		EXPECT_TRUE(grown.equals(c.expected)) << c.name << ": " << grown.center.x << " "
											  << grown.center.y << " " << grown.center.z << " "
											  << grown.radius;
	}
	// Far from the origin a merge rounded to nearest misses a member by more than the slack.
	const BoundingSphere far(Vec3(3251.6167f, 3962.41675f, 7.09524632f), 7.31575823f);
	const BoundingSphere small(Vec3(3276.45435f, 3972.64478f, 7.78352451f), 2.71207762f);
	// Floats near 4000 are about 0.00024 apart, so rounding the new centre can shift it by more
	// than the slack that encloses allows. The radius has to make up for that.
	BoundingSphere both = far;
	both.merge(small);
	EXPECT_TRUE(both.encloses(far));
	EXPECT_TRUE(both.encloses(small));
	// The centres are about 26.870 apart, so the radius is (26.870 + 7.316 + 2.712) / 2, or about
	// 18.449.
	EXPECT_NEAR(both.radius, 18.4489f, 1e-3f);

	// Taking over the enclosing sphere copies it exactly.
	BoundingSphere inner = sphere(0.1f, 0.2f, 0.3f, 0.5f);
	const BoundingSphere outer = sphere(0.3f, 0.1f, 0.7f, 9.3f);
	inner.merge(outer);
	// Compared exactly and not with equals, which would hide a centre or radius that was
	// recomputed.
	EXPECT_EQ(inner.center, outer.center);
	EXPECT_EQ(inner.radius, outer.radius);
}

TEST(BoundingVolume, SphereMeasures)
{
	// The first factor is 4π/3, and 8 is the radius cubed.
	EXPECT_FLOAT_EQ(sphere(0, 0, 0, 2).get_volume(), 4.1887903f * 8);
	// The margin grows linearly with the radius, here 3π/2 times 2.
	EXPECT_FLOAT_EQ(sphere(0, 0, 0, 2).get_margin(), 4.712389f * 2);

	struct Case
	{
		const char *name;
		BoundingSphere a;
		BoundingSphere b;
		float overlap;
	};
	// A sphere wholly inside the other contributes its full volume, 4π/3 for radius 1, in either
	// order of the operands; the lens formula does not hold there.
	const Case cases[] = {
		{"3 apart, radii 1 and 1", sphere(0, 0, 0, 1), sphere(3, 0, 0, 1), 0.0f},
		{"touching", sphere(0, 0, 0, 1), sphere(2, 0, 0, 1), 0.0f},
		// π (4 − 3)² (9 + 12 + 12 − 12 − 12 + 24) / 36
		{"3 apart, radii 2 and 2", sphere(0, 0, 0, 2), sphere(3, 0, 0, 2),
			3.1415927f * 33.0f / 36.0f},
		{"radius 1 inside radius 5", sphere(0, 0, 0, 5), sphere(1, 1, 0, 1), 4.1887903f},
		{"radius 1 inside radius 5, swapped", sphere(1, 1, 0, 1), sphere(0, 0, 0, 5), 4.1887903f},
		// Two unit spheres with centres 1 apart share 5π/12.
		{"unit lens", sphere(0, 0, 0, 1), sphere(0, 1, 0, 1), 3.1415927f * 5.0f / 12.0f},
	};
	for (const auto &c : cases)
	{
		EXPECT_NEAR(c.a.get_overlap_volume(c.b), c.overlap, 1e-5f) << c.name;
	}

	// Unlike boxes, spheres need a distance strictly below the sum of the radii.
	EXPECT_FALSE(sphere(0, 0, 0, 1).intersects(sphere(2, 0, 0, 1))); // touching
	EXPECT_TRUE(sphere(0, 0, 0, 1).intersects(sphere(1.999f, 0, 0, 1)));
	// Touching from within is still enclosed: distance 1 plus radius 1 equals the outer radius 2.
	EXPECT_TRUE(sphere(0, 0, 0, 2).encloses(sphere(1, 0, 0, 1)));
	EXPECT_TRUE(sphere(0, 0, 0, 1).encloses(sphere(0, 0, 0, 1.000005f))); // the slack
	EXPECT_FALSE(sphere(0, 0, 0, 1).encloses(sphere(0, 0, 0, 1.0001f)));
	EXPECT_FLOAT_EQ(sphere(1, 2, 3, 0.5f).get_lower_bound(1), 1.5f);
	EXPECT_FLOAT_EQ(sphere(1, 2, 3, 0.5f).get_upper_bound(2), 3.5f);
}

TEST(BoundingVolume, ConversionsAndPrinting)
{
	const BoundingSphere around = enclosing_sphere(box(0, 0, 0, 2, 2, 2));
	// The centre is the middle of the box and the radius half its diagonal, √(1 + 1 + 1).
	EXPECT_EQ(around.center, Vec3(1, 1, 1));
	EXPECT_FLOAT_EQ(around.radius, std::sqrt(3.0f));
	const AxisAlignedBox boxed = enclosing_box(sphere(1, 2, 3, 0.5f));
	EXPECT_EQ(boxed.min, Vec3(0.5f, 1.5f, 2.5f));
	EXPECT_EQ(boxed.max, Vec3(1.5f, 2.5f, 3.5f));

	EXPECT_EQ(text(box(0, 0, 0, 1, 1, 1)), L"axis_aligned_box: [min] <0, 0, 0> [max] <1, 1, 1>");
	EXPECT_EQ(text(sphere(1, -2, 0.25f, 27.6948f)),
		L"sphere: [center] <1, -2, 0.25> [radius] 27.6948");
}

TEST(BoundingVolume, PlaneClassification)
{
	const Vec4 x_above_1(1, 0, 0, -1); // inner side x > 1
	struct Case
	{
		const char *name;
		AxisAlignedBox box;
		unsigned result;
	};
	// The distance of the box centre from the plane is compared with the half extent along the
	// normal. The inside case has distance 2.5 - 1 = 1.5 against 0.5. The first touching case has
	// 2 - 1 = 1 against 1, and a tie is not enough to be inside.
	const Case cases[] = {
		{"inside", box(2, 0, 0, 3, 1, 1), plane_inside},
		{"outside", box(-3, 0, 0, 0, 1, 1), plane_outside},
		{"straddling", box(0, 0, 0, 2, 1, 1), plane_straddling},
		{"touching from inside: distance equals the half extent", box(1, 0, 0, 3, 1, 1),
			plane_straddling},
		{"touching from outside", box(-1, 0, 0, 1, 1, 1), plane_straddling},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(c.box.classify(x_above_1), c.result) << c.name;
	}
	// A tilted plane: the projected half extent uses the absolute products.
	const float h = std::sqrt(0.5f);
	EXPECT_EQ(box(1, 1, 0, 2, 2, 1).classify(Vec4(h, h, 0, 0)), plane_inside);
	EXPECT_EQ(box(-2, -2, 0, -1, -1, 1).classify(Vec4(h, h, 0, 0)), plane_outside);
	// The centre (0, 0.5) lies about 0.35 from the plane. The absolute products give a half extent
	// of 1.5h, about 1.06, so the box straddles. Signed products would give -0.35 and wrongly
	// report it as inside.
	EXPECT_EQ(box(-1, 0, 0, 1, 1, 1).classify(Vec4(-h, h, 0, 0)), plane_straddling);

	EXPECT_EQ(sphere(3, 0, 0, 1).classify(x_above_1), plane_inside);
	EXPECT_EQ(sphere(2, 0, 0, 1).classify(x_above_1), plane_straddling); // the tie
	EXPECT_EQ(sphere(0, 0, 0, 1).classify(x_above_1), plane_straddling); // the other tie
	// The distance is -1.5, beyond the radius of 1 on the outer side.
	EXPECT_EQ(sphere(-0.5f, 0, 0, 1).classify(x_above_1), plane_outside);
}

TEST(Frustum, ClassificationWithPlaneCacheAndOutputMask)
{
	// The square 0 < x < 10, 0 < y < 10 as planes 0 to 3; plane 5 (unused by the mask) rejects all.
	Frustum frustum;
	frustum.set_plane(0, Vec4(1, 0, 0, 0));
	frustum.set_plane(1, Vec4(-1, 0, 0, 10));
	frustum.set_plane(2, Vec4(0, 1, 0, 0));
	frustum.set_plane(3, Vec4(0, -1, 0, 10));
	frustum.set_plane(5, Vec4(0, 0, 0, -1));
	frustum.set_plane_mask(0x0f);
	EXPECT_EQ(frustum.get_plane(1), Vec4(-1, 0, 0, 10));
	EXPECT_EQ(frustum.get_plane_mask(), 0x0f);

	struct Case
	{
		const char *name;
		AxisAlignedBox box;
		std::uint16_t mask;
		std::uint32_t cache;
		unsigned result;
		std::uint32_t cache_after;
		std::uint16_t out_mask; // only meaningful when not rejected
	};
	// A mask bit selects the plane of that index, and the output mask keeps just the bits of
	// straddled planes: 0x09 stands for planes 0 and 3. The cached plane is tried first if the
	// mask includes it, then the rest from the lowest index. A rejection stores its plane in the
	// cache; other results leave the cache alone, even when it names a plane outside the mask.
	const Case cases[] = {
		{"inside", box(2, 2, 0, 3, 3, 1), 0x0f, 0, plane_inside, 0, 0},
		{"straddles planes 0 and 3", box(-1, 9, 0, 1, 11, 1), 0x0f, 0, plane_straddling, 0, 0x09},
		{"cached plane straddled first", box(-1, 9, 0, 1, 11, 1), 0x0f, 3, plane_straddling, 3,
			0x09},
		{"rejected by plane 1: cached", box(20, 2, 0, 21, 3, 1), 0x0f, 0, plane_outside, 1, 0},
		{"rejected by 1 and 3: lowest first", box(20, 20, 0, 21, 21, 1), 0x0f, 0, plane_outside,
			1, 0},
		{"rejected by 1 and 3: cached plane tried first", box(20, 20, 0, 21, 21, 1), 0x0f, 3,
			plane_outside, 3, 0},
		{"cached plane outside the mask is skipped", box(20, 20, 0, 21, 21, 1), 0x07, 3,
			plane_outside, 1, 0},
		{"rejecting plane outside the mask", box(20, 2, 0, 21, 3, 1), 0x0d, 0, plane_inside, 0, 0},
		{"mask 0 tests nothing", box(20, 20, 0, 21, 21, 1), 0, 5, plane_inside, 5, 0},
	};
	for (const auto &c : cases)
	{
		std::uint32_t cache = c.cache;
		// Starts with all bits set, so a call that fails to write the output mask cannot pass as
		// 0.
		std::uint16_t out_mask = 0xffff;
		EXPECT_EQ(frustum.classify(c.box, c.mask, cache, out_mask), c.result) << c.name;
		EXPECT_EQ(cache, c.cache_after) << c.name;
		if (c.result != plane_outside)
		{
			EXPECT_EQ(out_mask, c.out_mask) << c.name;
		}
	}
	std::uint32_t cache = 0;
	std::uint16_t out_mask = 0;
	EXPECT_EQ(frustum.classify(sphere(5, 5, 0, 1), 0x0f, cache, out_mask), plane_inside);
	// Plane 3 gives 10 - 10.5 = -0.5, within the radius of 1, so only its bit stays set.
	EXPECT_EQ(frustum.classify(sphere(5, 10.5f, 0, 1), 0x0f, cache, out_mask), plane_straddling);
	EXPECT_EQ(out_mask, 0x08);
	// Mask 0x2f brings in plane 5, which rejects everything, but plane 3 comes first with 10 - 12
	// = -2 and is the one cached.
	EXPECT_EQ(frustum.classify(sphere(5, 12, 0, 1), 0x2f, cache, out_mask), plane_outside);
	EXPECT_EQ(cache, 3u);
}

TEST(Frustum, PlaneIndexesOutOfRangeFail)
{
	Frustum frustum;
	// Valid indexes are 0 to 15, one for each bit of the 16-bit mask.
	EXPECT_THROW(frustum.set_plane(16, Vec4()), ExtendedException);
	EXPECT_THROW(frustum.get_plane(16), ExtendedException);
	std::uint32_t cache = 16;
	std::uint16_t out_mask = 0;
	try
	{
		// The mask selects plane 0 alone, yet a cache of 16 must still be refused and not passed
		// over as a plane outside the mask.
		frustum.classify(box(0, 0, 0, 1, 1, 1), 1, cache, out_mask);
		FAIL() << "a plane cache of 16 was accepted";
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_type_name(), L"internal_error");
		EXPECT_EQ(e.get_description(), L"Plane index 16 is out of range.");
	}
}
