#pragma once

#include "loamwick/spatial/axis_aligned_box.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace loamwick
{
	/// The coarse grid of 1024 × 1024 unit cells over the world that static instancing sorts the
	/// objects of one material into. Only cells that receive an object are stored; they come
	/// back in merge order, i outer and j inner.
	class StaticInstancingGrid
	{
	public:
		/// The edge of a cell in world units.
		static constexpr float cell_size = 1024.0f;
		/// The inverse of the edge, exact in binary.
		static constexpr float inverse_cell_size = 0.0009765625f;
		/// Cells per axis beyond which the world is too wide to merge: at 2^30 units a float
		/// no longer resolves a cell's contents.
		static constexpr std::uint64_t max_cells_per_axis = 1u << 20;

		/// Cell indices along x and y.
		using CellKey = std::pair<std::uint32_t, std::uint32_t>;

		/// One cell and the boxes assigned to it.
		struct Cell
		{
			/// The boxes assigned so far, merged.
			AxisAlignedBox box = empty_box();
			/// Indices of the assigned boxes in the order they were assigned.
			std::vector<std::size_t> members;
		};

		/// Half-open candidate cell ranges of a box along x and y.
		struct Range
		{
			/// The first cell along x.
			std::uint32_t first_x = 0;
			/// One past the last cell along x.
			std::uint32_t end_x = 0;
			/// The first cell along y.
			std::uint32_t first_y = 0;
			/// One past the last cell along y.
			std::uint32_t end_y = 0;

			/// Whether the range holds no cell.
			bool is_empty() const { return first_x >= end_x || first_y >= end_y; }
		};

		/// The grid over the merged box of every object.
		explicit StaticInstancingGrid(const AxisAlignedBox &world_box);

		/// False when the world box is not finite or too wide for the grid.
		bool is_usable() const { return usable; }

		/// Drops every assignment.
		void reset() { cells.clear(); }
		/// Assigns the boxes to cells in two passes, small boxes first; a box with an empty
		/// candidate range is assigned nowhere.
		void distribute(const std::vector<AxisAlignedBox> &boxes);

		/// The cells a box may be assigned to.
		Range get_range(const AxisAlignedBox &box) const;
		/// The cell of a box that covers no whole cell interval along either axis.
		bool is_small(const AxisAlignedBox &box) const;
		/// The fixed box of cell (i, j), from its grid lines.
		AxisAlignedBox get_fixed_box(std::uint32_t i, std::uint32_t j) const;

		/// Every cell that received a box, by its indices.
		const std::map<CellKey, Cell> &get_cells() const { return cells; }
		/// Cells along x.
		std::uint64_t get_cell_count_x() const { return cell_count_x; }
		/// Cells along y.
		std::uint64_t get_cell_count_y() const { return cell_count_y; }
		/// The x of the grid's first line.
		float get_origin_x() const { return origin_x; }
		/// The y of the grid's first line.
		float get_origin_y() const { return origin_y; }

		/// A box that merges into any box as nothing: min at +infinity, max at -infinity.
		static AxisAlignedBox empty_box();

	private:
		void assign(const CellKey &key, std::size_t index, const AxisAlignedBox &box);
		/// The candidate cell whose fixed box overlaps the box most, the first on a tie.
		CellKey find_fixed_overlap(const AxisAlignedBox &box, const Range &range) const;
		/// The candidate cell whose merged box overlaps the box with the largest positive volume;
		/// false when none does.
		bool find_merged_overlap(const AxisAlignedBox &box, const Range &range, CellKey &key) const;

		std::map<CellKey, Cell> cells;
		float origin_x = 0.0f;
		float origin_y = 0.0f;
		float min_z = 0.0f;
		float max_z = 0.0f;
		std::uint64_t cell_count_x = 0;
		std::uint64_t cell_count_y = 0;
		bool usable = false;
	};
}
