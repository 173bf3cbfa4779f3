/*
 * Sorts lights into the cells of a flat grid over x and y, so that a query reads just the cells
 * its box covers. `build` lays the cells out one after another in shared arrays, and `find` tests
 * the spheres stored there against the box on all three axes. Both use the same slack for
 * rounding, which `build` derives from the lights' coordinates. When the grid can't be built or
 * doesn't suit the box, `find` returns false and the caller has to search another way.
 */
#include "loamwick/scene/light_grid.hpp"

#include <algorithm>
#include <cmath>

namespace loamwick
{
	namespace
	{
		/// The largest spread a box of three perpendicular unit normals can have on one axis.
		constexpr float largest_spread = 1.7320508f;
		/// Beyond these the grid would cost more than the tree.
		constexpr std::uint64_t max_cells = 1u << 20;
		constexpr std::uint64_t max_entries = 1u << 23;

		float magnitude_of(const Vec3 &v)
		{
			return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
		}
	}

	void LightGrid::clear()
	{
		// The size and origin keep their old values, which does no harm because `find` checks this
		// flag before it reads them.
		built = false;
		starts.clear();
		items.clear();
		orders.clear();
		ids_in_order.clear();
	}

	void LightGrid::build(const std::vector<Light> &lights, float spread_limit)
	{
		// Clearing first means that each early return below leaves the grid unbuilt, so `find`
		// declines rather than answers from old cells.
		clear();
		max_spread = spread_limit;
		float largest = 0.0f;
		for (const Light &light : lights)
		{
			largest = std::max(largest, magnitude_of(light.centre));
		}
		// Has to be set before `reach` is first called, as the lambda reads the member. For a
		// largest coordinate of 100 it is 0.001 + 0.01 = 0.011.
		base_slack = 1e-5f * largest + 0.01f;
		const auto reach = [this, spread_limit](const Light &light) {
			const float r = std::max(light.radius, 0.0f);
			// With a limit of 1 and a radius of 10 this is (1.001 + 0.001) * 10 = 10.02, plus the
			// base slack. A negative radius counts as 0.
			return (spread_limit * 1.001f + radius_slack) * r + base_slack;
		};
		if (lights.empty())
		{
			return;
		}
		float low_x = lights.front().centre.x;
		float low_y = lights.front().centre.y;
		float high_x = low_x;
		float high_y = low_y;
		float widest = 0.0f;
		for (const Light &light : lights)
		{
			const float r = reach(light);
			// One endless reach or centre would spoil the bounds and the cell size for all the
			// lights, so the whole grid is given up.
			if (!std::isfinite(r) || !std::isfinite(light.centre.x) || !std::isfinite(light.centre.y))
			{
				return;
			}
			low_x = std::min(low_x, light.centre.x - r);
			low_y = std::min(low_y, light.centre.y - r);
			high_x = std::max(high_x, light.centre.x + r);
			high_y = std::max(high_y, light.centre.y + r);
			widest = std::max(widest, r);
		}
		// Cells a third of the widest reach across: a box of a tile or an object usually covers
		// one of them, and a light enters a few dozen.
		const double extent = std::max(static_cast<double>(high_x) - low_x,
			static_cast<double>(high_y) - low_y);
		// With a widest reach of 12 and an extent of 600 the cells are 4 across, which makes 151
		// along that axis. On a very wide map the second term takes over and keeps the count down.
		double size = std::max(static_cast<double>(widest) / 3.0, extent / 1024.0);
		if (!(size > 0.0))
		{
			size = 1.0;
		}
		const auto cells_along = [size](double length) {
			return static_cast<std::uint64_t>(std::floor(length / size)) + 1;
		};
		const std::uint64_t along_x = cells_along(static_cast<double>(high_x) - low_x);
		const std::uint64_t along_y = cells_along(static_cast<double>(high_y) - low_y);
		if (along_x * along_y > max_cells)
		{
			return;
		}
		cell_size = static_cast<float>(size);
		origin_x = low_x;
		origin_y = low_y;
		columns = static_cast<std::uint32_t>(along_x);
		rows = static_cast<std::uint32_t>(along_y);

		const auto column_of = [this](float x) {
			const float at = std::floor((x - origin_x) / cell_size);
			// Clamped before the cast, since a negative float has no defined value as an unsigned
			// integer and rounding at the far edge could give a column past the last.
			return static_cast<std::uint32_t>(std::clamp(at, 0.0f, static_cast<float>(columns - 1)));
		};
		const auto row_of = [this](float y) {
			const float at = std::floor((y - origin_y) / cell_size);
			return static_cast<std::uint32_t>(std::clamp(at, 0.0f, static_cast<float>(rows - 1)));
		};
		// Counted first, then placed, so that each cell keeps the lights in the order given.
		starts.assign(static_cast<std::size_t>(columns) * rows + 1, 0);
		std::uint64_t entries = 0;
		for (int pass = 0; pass < 2; ++pass)
		{
			for (std::uint32_t order = 0; order < lights.size(); ++order)
			{
				const Light &light = lights[order];
				const float r = reach(light);
				const std::uint32_t x0 = column_of(light.centre.x - r);
				const std::uint32_t x1 = column_of(light.centre.x + r);
				const std::uint32_t y0 = row_of(light.centre.y - r);
				const std::uint32_t y1 = row_of(light.centre.y + r);
				for (std::uint32_t y = y0; y <= y1; ++y)
				{
					for (std::uint32_t x = x0; x <= x1; ++x)
					{
						const std::size_t cell = static_cast<std::size_t>(y) * columns + x;
						if (pass == 0)
						{
							// Counting one place further on lets the running sum turn counts into
							// starts: cells with 2, 0 and 3 lights give 0, 2, 0, 3 and then 0, 2,
							// 2, 5.
							++starts[cell + 1];
							++entries;
						}
						else
						{
							// The order is written first, because the next statement moves the
							// start on.
							orders[starts[cell]] = order;
							items[starts[cell]++] = {light.centre.x, light.centre.y,
								light.centre.z, std::max(light.radius, 0.0f)};
						}
					}
				}
			}
			if (pass == 0)
			{
				if (entries > max_entries)
				{
					// `starts` already holds counts by now, so it is emptied again.
					clear();
					return;
				}
				for (std::size_t c = 1; c < starts.size(); ++c)
				{
					starts[c] += starts[c - 1];
				}
				items.resize(entries);
				orders.resize(entries);
			}
		}
		// Placing moved each start to the end of its cell, which is where the next cell starts.
		for (std::size_t c = starts.size() - 1; c > 0; --c)
		{
			// Goes from the end down so that each value is read before it is overwritten: 2, 2, 5,
			// 5 becomes 0, 2, 2, 5 once the first is reset.
			starts[c] = starts[c - 1];
		}
		starts[0] = 0;
		ids_in_order.reserve(lights.size());
		for (const Light &light : lights)
		{
			ids_in_order.push_back(light.id);
		}
		built = true;
	}

	bool LightGrid::find(const AxisAlignedBox &box, const Vec3 &spread,
		std::vector<std::uint32_t> &ids)
	{
		if (!built)
		{
			return false;
		}
		const float magnitude = std::max(magnitude_of(box.min), magnitude_of(box.max));
		// The comparisons are negated so that a NaN spread is turned away too. On z the limit is
		// the largest spread possible, since the cells don't depend on z.
		if (!std::isfinite(magnitude) || !(spread.x <= max_spread) || !(spread.y <= max_spread) ||
			!(spread.z <= largest_spread * 1.001f))
		{
			return false;
		}
		const Vec3 factor = spread * 1.001f + Vec3(radius_slack, radius_slack, radius_slack);
		const float margin = base_slack + 1e-5f * magnitude;
		// Every light that can reach the box is entered in each cell the box covers.
		const float left = (box.min.x - origin_x) / cell_size;
		const float right = (box.max.x - origin_x) / cell_size;
		const float bottom = (box.min.y - origin_y) / cell_size;
		const float top = (box.max.y - origin_y) / cell_size;
		if (right < 0.0f || top < 0.0f || left >= static_cast<float>(columns) ||
			bottom >= static_cast<float>(rows))
		{
			// The grid spans the full reach of its lights, so a box wholly off it meets none: an
			// empty answer, not a refusal.
			return true;
		}
		const auto clamp_to = [](float at, std::uint32_t count) {
			return static_cast<std::uint32_t>(
				std::clamp(std::floor(at), 0.0f, static_cast<float>(count - 1)));
		};
		const std::uint32_t x0 = clamp_to(left, columns);
		const std::uint32_t x1 = clamp_to(right, columns);
		const std::uint32_t y0 = clamp_to(bottom, rows);
		const std::uint32_t y1 = clamp_to(top, rows);
		const auto near_box = [&](const Item &item) {
			const auto beyond = [](float c, float low, float high) {
				return std::max(std::max(low - c, c - high), 0.0f);
			};
			// A box from 0 to 10 on x and a light at 13 with radius 2 and factor 1.002 gives 3
			// against 2.004 plus the margin, so the light is dropped. The single & evaluates all
			// three tests without branching.
			return (beyond(item.x, box.min.x, box.max.x) <= factor.x * item.radius + margin) &
				(beyond(item.y, box.min.y, box.max.y) <= factor.y * item.radius + margin) &
				(beyond(item.z, box.min.z, box.max.z) <= factor.z * item.radius + margin);
		};
		// Within one cell a light occurs once and the order is already right, so the sorting below
		// isn't needed.
		if (x0 == x1 && y0 == y1)
		{
			const std::size_t cell = static_cast<std::size_t>(y0) * columns + x0;
			for (std::uint32_t k = starts[cell]; k < starts[cell + 1]; ++k)
			{
				if (near_box(items[k]))
				{
					ids.push_back(ids_in_order[orders[k]]);
				}
			}
			return true;
		}
		found.clear();
		for (std::uint32_t y = y0; y <= y1; ++y)
		{
			for (std::uint32_t x = x0; x <= x1; ++x)
			{
				const std::size_t cell = static_cast<std::size_t>(y) * columns + x;
				for (std::uint32_t k = starts[cell]; k < starts[cell + 1]; ++k)
				{
					if (near_box(items[k]))
					{
						found.push_back(orders[k]);
					}
				}
			}
		}
		// A light entered in several cells is found several times. Sorting the positions restores
		// the given order and puts repeats side by side, as `unique` needs: 4, 1, 4, 2 becomes 1,
		// 2, 4.
		std::sort(found.begin(), found.end());
		found.erase(std::unique(found.begin(), found.end()), found.end());
		for (const std::uint32_t order : found)
		{
			ids.push_back(ids_in_order[order]);
		}
		return true;
	}
}
