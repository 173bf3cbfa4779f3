/*
 * Sorts boxes into columns of a coarse grid laid over the world's x and y. The constructor fixes
 * the origin and cell counts, and distribute then turns each box into a range of candidate cells
 * and picks one of them. Boxes that cover no whole cell interval go first, by their overlap with
 * the fixed cells; the others follow and prefer cells whose collected contents they overlap. Each
 * assignment grows its cell's box, so the order of assignments affects the later choices, and
 * reset must clear the cells between unrelated sets of boxes.
 */
#include "loamwick/world/static_instancing_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace loamwick
{
	namespace
	{
		float overlap(float min_a, float max_a, float min_b, float max_b)
		{
			// Negative for separate intervals. Without the clamp to zero, two negative extents
			// would multiply into a positive volume.
			const float extent = std::min(max_a, max_b) - std::max(min_a, min_b);
			return extent > 0.0f ? extent : 0.0f;
		}

		std::uint32_t clamp_index(float value, std::uint64_t count)
		{
			// Written as a negation so that NaN gives 0 as well. The upper limit is the count
			// itself, not the last index, because the result also serves as an exclusive end.
			if (!(value > 0.0f))
			{
				return 0;
			}
			return static_cast<std::uint32_t>(std::min<double>(value, static_cast<double>(count)));
		}
	}

	AxisAlignedBox StaticInstancingGrid::empty_box()
	{
		constexpr float big = std::numeric_limits<float>::max();
		return {{big, big, big}, {-big, -big, -big}};
	}

	StaticInstancingGrid::StaticInstancingGrid(const AxisAlignedBox &world_box)
	{
		if (!world_box.is_valid())
		{
			return;
		}
		origin_x = world_box.min.x;
		origin_y = world_box.min.y;
		min_z = world_box.min.z;
		max_z = world_box.max.z;
		// A width of 2000 gives ceil(1.95) + 1 = 3 cells. The count stays a double until it has
		// passed the limit, so the cast to an integer is always in range.
		const double cells_x = std::ceil((world_box.max.x - world_box.min.x) * inverse_cell_size) + 1.0;
		const double cells_y = std::ceil((world_box.max.y - world_box.min.y) * inverse_cell_size) + 1.0;
		if (cells_x > static_cast<double>(max_cells_per_axis)
			|| cells_y > static_cast<double>(max_cells_per_axis))
		{
			return;
		}
		cell_count_x = static_cast<std::uint64_t>(cells_x);
		cell_count_y = static_cast<std::uint64_t>(cells_y);
		usable = true;
	}

	StaticInstancingGrid::Range StaticInstancingGrid::get_range(const AxisAlignedBox &box) const
	{
		Range range;
		// Rounds the start down and the end up: from the origin, 500 to 1500 gives first 0 and end
		// 2, so cells 0 and 1. A flat box exactly on a grid line gets an empty range.
		range.first_x = clamp_index(std::floor((box.min.x - origin_x) * inverse_cell_size), cell_count_x);
		range.end_x = clamp_index(std::ceil((box.max.x - origin_x) * inverse_cell_size), cell_count_x);
		range.first_y = clamp_index(std::floor((box.min.y - origin_y) * inverse_cell_size), cell_count_y);
		range.end_y = clamp_index(std::ceil((box.max.y - origin_y) * inverse_cell_size), cell_count_y);
		return range;
	}

	bool StaticInstancingGrid::is_small(const AxisAlignedBox &box) const
	{
		// 500 to 1500 is small although it touches two cells, as ceil(0.49) = 1 >= floor(1.46) =
		// 1. 500 to 2100 is not, as 1 < floor(2.05) = 2: it covers cell 1 entirely.
		return std::ceil((box.min.x - origin_x) * inverse_cell_size)
			>= std::floor((box.max.x - origin_x) * inverse_cell_size)
			&& std::ceil((box.min.y - origin_y) * inverse_cell_size)
			>= std::floor((box.max.y - origin_y) * inverse_cell_size);
	}

	AxisAlignedBox StaticInstancingGrid::get_fixed_box(std::uint32_t i, std::uint32_t j) const
	{
		const float x = static_cast<float>(i);
		const float y = static_cast<float>(j);
		return {{origin_x + cell_size * x, origin_y + cell_size * y, min_z},
			{origin_x + cell_size * (x + 1.0f), origin_y + cell_size * (y + 1.0f), max_z}};
	}

	void StaticInstancingGrid::assign(const CellKey &key, std::size_t index, const AxisAlignedBox &box)
	{
		// A first access creates the cell with an empty box, so the merge below yields just the
		// new box.
		Cell &cell = cells[key];
		cell.box.merge(box);
		cell.members.push_back(index);
	}

	StaticInstancingGrid::CellKey StaticInstancingGrid::find_fixed_overlap(
		const AxisAlignedBox &box, const Range &range) const
	{
		// A fixed box's overlap volume is the product of its overlaps per axis, and every
		// candidate shares the z extent, so the first largest overlap along x and along y pick
		// the cell the walk over all candidates (i outer, j inner) would keep.
		const AxisAlignedBox first = get_fixed_box(range.first_x, range.first_y);
		std::uint32_t best_i = range.first_x;
		float best_x = overlap(box.min.x, box.max.x, first.min.x, first.max.x);
		for (std::uint32_t i = range.first_x + 1; i < range.end_x; ++i)
		{
			const AxisAlignedBox fixed = get_fixed_box(i, range.first_y);
			const float x = overlap(box.min.x, box.max.x, fixed.min.x, fixed.max.x);
			// Strictly greater, so the lower index wins a tie. A box from 500 to 1500 overlaps
			// cell 0 by 524 and cell 1 by 476 and stays with cell 0.
			if (x > best_x)
			{
				best_x = x;
				best_i = i;
			}
		}
		std::uint32_t best_j = range.first_y;
		float best_y = overlap(box.min.y, box.max.y, first.min.y, first.max.y);
		for (std::uint32_t j = range.first_y + 1; j < range.end_y; ++j)
		{
			const AxisAlignedBox fixed = get_fixed_box(range.first_x, j);
			const float y = overlap(box.min.y, box.max.y, fixed.min.y, fixed.max.y);
			if (y > best_y)
			{
				best_y = y;
				best_j = j;
			}
		}
		const float z = overlap(box.min.z, box.max.z, min_z, max_z);
		if (!(best_x * best_y * z > 0.0f))
		{
			// Every overlap is zero: the first candidate takes the box.
			return {range.first_x, range.first_y};
		}
		return {best_i, best_j};
	}

	bool StaticInstancingGrid::find_merged_overlap(const AxisAlignedBox &box, const Range &range,
		CellKey &key) const
	{
		// Cells that hold nothing have an empty box and overlap nothing: only stored cells count.
		float best = 0.0f;
		bool found = false;
		// The map is ordered by i, then j, so the walk starts at the first candidate and stops
		// once i leaves the range. Rows in between may hold j values outside it, which are
		// skipped.
		for (auto it = cells.lower_bound({range.first_x, range.first_y});
			 it != cells.end() && it->first.first < range.end_x; ++it)
		{
			const std::uint32_t j = it->first.second;
			if (j < range.first_y || j >= range.end_y)
			{
				continue;
			}
			const float volume = it->second.box.get_overlap_volume(box);
			if (volume > best)
			{
				best = volume;
				key = it->first;
				found = true;
			}
		}
		return found;
	}

	void StaticInstancingGrid::distribute(const std::vector<AxisAlignedBox> &boxes)
	{
		std::vector<std::size_t> remaining;
		for (std::size_t k = 0; k < boxes.size(); ++k)
		{
			const auto &box = boxes[k];
			const Range range = get_range(box);
			if (range.is_empty())
			{
				continue;
			}
			if (is_small(box))
			{
				assign(find_fixed_overlap(box, range), k, box);
				continue;
			}
			// Put off until every small box is placed, so that large boxes can join filled cells.
			// A cell's members therefore list small boxes before large ones, not in ascending
			// order overall.
			remaining.push_back(k);
		}
		for (const std::size_t k : remaining)
		{
			const auto &box = boxes[k];
			const Range range = get_range(box);
			CellKey key;
			if (!find_merged_overlap(box, range, key))
			{
				key = find_fixed_overlap(box, range);
			}
			assign(key, k, box);
		}
	}
}
