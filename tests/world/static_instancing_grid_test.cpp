#include "loamwick/world/static_instancing_grid.hpp"

#include "world_test_support.hpp"

#include <gtest/gtest.h>

using namespace loamwick;

namespace
{
	using Key = StaticInstancingGrid::CellKey;

	AxisAlignedBox box_at(float x, float y, float half = 1.0f)
	{
		return {{x - half, y - half, 0.0f}, {x + half, y + half, 2.0f}};
	}

	AxisAlignedBox world_of(const std::vector<AxisAlignedBox> &boxes)
	{
		AxisAlignedBox world = StaticInstancingGrid::empty_box();
		for (const auto &box : boxes)
		{
			world.merge(box);
		}
		return world;
	}

	/// Cell key → member indices, in merge order.
	std::vector<std::pair<Key, std::vector<std::size_t>>> distribute(
		const std::vector<AxisAlignedBox> &boxes)
	{
		StaticInstancingGrid grid(world_of(boxes));
		EXPECT_TRUE(grid.is_usable());
		grid.distribute(boxes);
		std::vector<std::pair<Key, std::vector<std::size_t>>> result;
		for (const auto &[key, cell] : grid.get_cells())
		{
			result.emplace_back(key, cell.members);
		}
		return result;
	}

	using Cells = std::vector<std::pair<Key, std::vector<std::size_t>>>;
}

TEST(StaticInstancingGrid, SpansTheWorldFromItsSmallestCorner)
{
	const StaticInstancingGrid grid({{-100, 50, -3}, {3000, 1074, 7}});
	EXPECT_TRUE(grid.is_usable());
	EXPECT_FLOAT_EQ(grid.get_origin_x(), -100);
	EXPECT_FLOAT_EQ(grid.get_origin_y(), 50);
	EXPECT_EQ(grid.get_cell_count_x(), 5u); // ceil(3100 / 1024) + 1
	EXPECT_EQ(grid.get_cell_count_y(), 2u); // ceil(1024 / 1024) + 1
	const auto fixed = grid.get_fixed_box(1, 1);
	EXPECT_TRUE(test::boxes_near(fixed, {{924, 1074, -3}, {1948, 2098, 7}}));
}

TEST(StaticInstancingGrid, RefusesWorldsItCannotCover)
{
	EXPECT_FALSE(StaticInstancingGrid(StaticInstancingGrid::empty_box()).is_usable());
	EXPECT_FALSE(StaticInstancingGrid({{0, 0, 0}, {2e12f, 1, 1}}).is_usable());
	EXPECT_TRUE(StaticInstancingGrid({{0, 0, 0}, {1e9f, 1, 1}}).is_usable());
}

TEST(StaticInstancingGrid, KeepsNearObjectsTogetherAndFarOnesApart)
{
	EXPECT_EQ(distribute({box_at(0, 0), box_at(10, 0)}), (Cells{{{0, 0}, {0, 1}}}));
	EXPECT_EQ(distribute({box_at(0, 0), box_at(3000, 0)}),
		(Cells{{{0, 0}, {0}}, {{2, 0}, {1}}}));
}

TEST(StaticInstancingGrid, PutsASmallObjectOnACellBorderWhereItOverlapsMost)
{
	// World from x = 0; the second box straddles x = 1024 with more of it on the right.
	const Cells cells = distribute({box_at(1, 1), box_at(1030, 5, 10), box_at(2000, 5)});
	EXPECT_EQ(cells, (Cells{{{0, 0}, {0}}, {{1, 0}, {1, 2}}}));
	// An even split keeps the first cell.
	EXPECT_EQ(distribute({box_at(1, 1), box_at(1024, 5, 10), box_at(2000, 5)}),
		(Cells{{{0, 0}, {0, 1}}, {{1, 0}, {2}}}));
}

TEST(StaticInstancingGrid, PutsLargeObjectsWithTheGroupTheyOverlapMost)
{
	// Box 3 spans more than a whole cell, so it waits for the second pass and joins the cell
	// whose assigned boxes it overlaps most, here the group near x = 2000 in cell 1.
	const std::vector<AxisAlignedBox> boxes{box_at(0, 0), box_at(100, 0), box_at(2000, 0, 20),
		{{1500, -10, 0}, {3100, 10, 2}}, box_at(3100, 0)};
	EXPECT_EQ(distribute(boxes), (Cells{{{0, 0}, {0, 1}}, {{1, 0}, {2, 3}}, {{3, 0}, {4}}}));
	// With nothing assigned that it overlaps, it takes the cell whose fixed box it overlaps most:
	// cell 2 (x from 2047 to 3071) wholly.
	const std::vector<AxisAlignedBox> alone{box_at(0, 0), {{1100, -10, 0}, {3100, 10, 2}}};
	EXPECT_EQ(distribute(alone), (Cells{{{0, 0}, {0}}, {{2, 0}, {1}}}));
}

TEST(StaticInstancingGrid, LeavesOutBoxesWithAnEmptyCellRange)
{
	// Zero width exactly on the border x = 1024 gives floor = ceil: no candidate cell.
	const std::vector<AxisAlignedBox> boxes{box_at(0, 0), {{1023, -1, 0}, {1023, 1, 2}},
		{{1023, 0, 0}, {1023, 0, 2}}, box_at(2000, 0)};
	const auto world = world_of(boxes);
	StaticInstancingGrid grid(world);
	EXPECT_TRUE(grid.get_range({{1023, 0, 0}, {1023, 1, 2}}).is_empty());
	EXPECT_FALSE(grid.get_range({{1022.5f, 0, 0}, {1022.5f, 1, 2}}).is_empty());
	grid.distribute(boxes);
	std::size_t assigned = 0;
	for (const auto &[key, cell] : grid.get_cells())
	{
		assigned += cell.members.size();
	}
	EXPECT_EQ(assigned, 2u);
	grid.reset();
	EXPECT_TRUE(grid.get_cells().empty());
}
