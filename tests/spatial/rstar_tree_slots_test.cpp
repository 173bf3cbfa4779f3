// The node slots test four entries at once with SSE2 when their capacity is a multiple of four,
// and one entry at a time otherwise. Both must give the same bits: a tree whose capacity is not a
// multiple of four (or a build without SSE2) takes the plain loops, so they are held here to the
// results of the vector code on the same entries.
#include "loamwick/spatial/rstar_tree_node.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <vector>

using namespace loamwick;

namespace
{
	constexpr unsigned vector_capacity = 8;
	constexpr unsigned plain_capacity = 7;
	static_assert(plain_capacity % 4 != 0 && plain_capacity < vector_capacity);

	/// Coordinates on a coarse grid, so that touching faces, shared corners, equal volumes and
	/// planes through corners (the ties of every test) come up often.
	float grid(std::mt19937 &random)
	{
		return static_cast<float>(std::uniform_int_distribution<int>(-4, 4)(random)) * 0.5f;
	}

	AxisAlignedBox random_box(std::mt19937 &random)
	{
		const Vec3 a(grid(random), grid(random), grid(random));
		const Vec3 b(grid(random), grid(random), grid(random));
		return AxisAlignedBox(Vec3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
			Vec3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)));
	}

	BoundingSphere random_sphere(std::mt19937 &random)
	{
		return BoundingSphere(Vec3(grid(random), grid(random), grid(random)),
			std::abs(grid(random)));
	}

	Vec4 random_plane(std::mt19937 &random)
	{
		Vec3 normal(grid(random), grid(random), grid(random));
		if (normal.length() == 0.0f)
		{
			normal = Vec3(0.0f, 0.0f, 1.0f);
		}
		normal = normal / normal.length();
		return Vec4(normal, grid(random));
	}

	template <typename Plain, typename Vector, typename Query>
	void expect_same_bits(const Plain &plain, const Vector &vector, const Query &query,
		const Vec4 &plane, int round)
	{
		constexpr unsigned used = (1u << plain_capacity) - 1;
		EXPECT_EQ(plain.intersect_mask(query), vector.intersect_mask(query) & used) << round;
		EXPECT_EQ(plain.enclose_mask(query), vector.enclose_mask(query) & used) << round;

		float plain_overlap[plain_capacity];
		float vector_overlap[vector_capacity];
		plain.overlap_volumes(query, plain_overlap);
		vector.overlap_volumes(query, vector_overlap);
		for (unsigned i = 0; i < plain_capacity; ++i)
		{
			EXPECT_EQ(std::bit_cast<std::uint32_t>(plain_overlap[i]),
				std::bit_cast<std::uint32_t>(vector_overlap[i]))
				<< round << " entry " << i << ": " << plain_overlap[i] << " " << vector_overlap[i];
		}

		std::uint16_t plain_outside[plain_capacity] = {};
		std::uint16_t plain_straddled[plain_capacity] = {};
		std::uint16_t vector_outside[vector_capacity] = {};
		std::uint16_t vector_straddled[vector_capacity] = {};
		plain.plane_sides(plane, 4, plain_outside, plain_straddled);
		vector.plane_sides(plane, 4, vector_outside, vector_straddled);
		for (unsigned i = 0; i < plain_capacity; ++i)
		{
			EXPECT_EQ(plain_outside[i], vector_outside[i]) << round << " entry " << i;
			EXPECT_EQ(plain_straddled[i], vector_straddled[i]) << round << " entry " << i;
		}
	}

	template <template <unsigned> typename Slots, typename Make>
	void compare_slots(const Make &make)
	{
		std::mt19937 random(20261221);
		for (int round = 0; round < 2000; ++round)
		{
			Slots<plain_capacity> plain;
			Slots<vector_capacity> vector;
			for (unsigned i = 0; i < vector_capacity; ++i)
			{
				const auto volume = make(random);
				vector.set(i, volume);
				if (i < plain_capacity)
				{
					plain.set(i, volume);
				}
			}
			expect_same_bits(plain, vector, make(random), random_plane(random), round);
			if (testing::Test::HasFailure())
			{
				return;
			}
		}
	}
}

TEST(RStarTreeSlots, PlainLoopsGiveTheBitsOfTheVectorCodeForBoxes)
{
	compare_slots<RStarTreeBoxSlots>(random_box);
}

TEST(RStarTreeSlots, PlainLoopsGiveTheBitsOfTheVectorCodeForSpheres)
{
	compare_slots<RStarTreeSphereSlots>(random_sphere);
}
