#pragma once

#include "loamwick/spatial/axis_aligned_box.hpp"

#include <cstdint>
#include <vector>

namespace loamwick
{
	/// The lights of a sphere tree that are switched on, in a uniform grid over x and y: which of
	/// them can reach a box, found by looking at the one or few cells the box covers rather than
	/// by walking the tree. Each light is entered in every cell within its reach of any
	/// orientation of a box, and the lights come out in the order they were given, which is the
	/// tree's own order, so that a caller sees the candidates the tree would return, plus a few
	/// that the tree's test rejects, in the same order.
	class LightGrid
	{
	public:
		/// A light that is on, as the tree holds it.
		struct Light
		{
			/// The centre of its sphere of reach.
			Vec3 centre;
			/// How far it reaches.
			float radius = 0.0f;
			/// Its id in the tree.
			std::uint32_t id = 0;
		};

		/// Lights in the tree's order, for boxes whose spread is at most `max_spread` on x and y.
		void build(const std::vector<Light> &lights, float max_spread);
		/// Holds nothing until the next `build`.
		void clear();

		/// The ids of the lights, in the order given, whose sphere may meet every face of a box:
		/// `box` is the world box around it and `spread` the sum of the absolute components of
		/// its three unit face normals along each world axis (1 on each axis for a box that is
		/// not turned, up to the square root of 3). False when the grid holds nothing it could
		/// answer with or the box is turned further than it was built for, and the caller asks
		/// the tree.
		bool find(const AxisAlignedBox &box, const Vec3 &spread, std::vector<std::uint32_t> &ids);

		/// Whether `build` filled it since the last `clear`.
		bool is_built() const { return built; }

	private:
		/// A light's sphere as a cell holds it.
		struct Item
		{
			float x, y, z, radius;
		};

		/// How far past a box a light may lie along an axis and still meet every face is the
		/// axis's spread times the radius; what rounding adds is covered by this share of the
		/// radius and by `base_slack`.
		static constexpr float radius_slack = 0.001f;

		bool built = false;
		float max_spread = 1.0f;
		/// Covers the rounding of coordinates as large as the lights'.
		float base_slack = 0.0f;
		float cell_size = 1.0f;
		float origin_x = 0.0f;
		float origin_y = 0.0f;
		std::uint32_t columns = 0;
		std::uint32_t rows = 0;
		/// The items of cell c are items[starts[c]] to items[starts[c + 1]], in order, with
		/// their positions in the order given beside them in `orders`.
		std::vector<std::uint32_t> starts;
		std::vector<Item> items;
		std::vector<std::uint32_t> orders;
		std::vector<std::uint32_t> ids_in_order;
		/// Reused by every query that covers more than one cell.
		std::vector<std::uint32_t> found;
	};
}
