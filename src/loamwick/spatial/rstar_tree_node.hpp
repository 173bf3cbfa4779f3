#pragma once

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/spatial/axis_aligned_box.hpp"
#include "loamwick/spatial/bounding_sphere.hpp"

#include <cstdint>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace loamwick
{
#if defined(__SSE2__)
	/// One plane (a, b, c, d) spread over four lanes.
	struct PlaneLanes
	{
		/// The plane's coefficients, each in all four lanes.
		explicit PlaneLanes(const Vec4 &plane)
			: a(_mm_set1_ps(plane.x)), b(_mm_set1_ps(plane.y)), c(_mm_set1_ps(plane.z)),
			  d(_mm_set1_ps(plane.w))
		{
		}
		/// a, b, c and d of the plane, each in all four lanes.
		///@{
		__m128 a, b, c, d;
		///@}
	};
#endif

	/// Every entry of the slots against one plane, as the volume's own classify does it (the
	/// slots' `plane_lanes` repeat its float operations in the same order, four entries at a
	/// time): `plane_bit` is added to outside[i] when entry i lies wholly on the outer side and
	/// to straddled[i] when it straddles (ties included).
	template <typename Slots, unsigned Capacity>
	void add_plane_sides(const Slots &slots, const Vec4 &plane, std::uint16_t plane_bit,
		std::uint16_t (&outside)[Capacity], std::uint16_t (&straddled)[Capacity])
	{
#if defined(__SSE2__)
		if constexpr (Capacity % 8 == 0)
		{
			const PlaneLanes lanes(plane);
			const __m128 sign = _mm_set1_ps(-0.0f);
			const __m128i bit = _mm_set1_epi16(static_cast<short>(plane_bit));
			// Lane masks of four entries, all ones where outside, resp. inside.
			const auto sides = [&](unsigned i, __m128i &out, __m128i &in) {
				__m128 distance, radius;
				slots.plane_lanes(lanes, i, distance, radius);
				out = _mm_castps_si128(_mm_cmplt_ps(distance, _mm_xor_ps(radius, sign)));
				in = _mm_castps_si128(_mm_cmpgt_ps(distance, radius));
			};
			for (unsigned i = 0; i < Capacity; i += 8)
			{
				__m128i out_low, in_low, out_high, in_high;
				sides(i, out_low, in_low);
				sides(i + 4, out_high, in_high);
				// Packed to one 16-bit lane per entry.
				const __m128i out = _mm_packs_epi32(out_low, out_high);
				const __m128i in = _mm_packs_epi32(in_low, in_high);
				auto *outside_lanes = reinterpret_cast<__m128i *>(&outside[i]);
				auto *straddled_lanes = reinterpret_cast<__m128i *>(&straddled[i]);
				_mm_storeu_si128(outside_lanes,
					_mm_or_si128(_mm_loadu_si128(outside_lanes), _mm_and_si128(out, bit)));
				_mm_storeu_si128(straddled_lanes,
					_mm_or_si128(_mm_loadu_si128(straddled_lanes),
						_mm_andnot_si128(_mm_or_si128(out, in), bit)));
			}
			return;
		}
#endif
		for (unsigned i = 0; i < Capacity; ++i)
		{
			const unsigned side = slots.get(i).classify(plane);
			if (side == plane_outside)
			{
				outside[i] = static_cast<std::uint16_t>(outside[i] | plane_bit);
			}
			else if (side == plane_straddling)
			{
				straddled[i] = static_cast<std::uint16_t>(straddled[i] | plane_bit);
			}
		}
	}

	/// Node volumes stored axis by axis (structure of arrays), so that a query is tested against
	/// four entries of a node at once.
	template <unsigned Capacity>
	struct alignas(16) RStarTreeBoxSlots
	{
		/// The volume of an entry.
		using Volume = AxisAlignedBox;

		/// The lower bounds of the entries, axis by axis.
		float lower[3][Capacity] = {};
		/// The upper bounds of the entries, axis by axis.
		float upper[3][Capacity] = {};

		/// The box of entry i.
		AxisAlignedBox get(unsigned i) const
		{
			return AxisAlignedBox(Vec3(lower[0][i], lower[1][i], lower[2][i]),
				Vec3(upper[0][i], upper[1][i], upper[2][i]));
		}

		/// Stores the box of entry i.
		void set(unsigned i, const AxisAlignedBox &box)
		{
			for (int axis = 0; axis < 3; ++axis)
			{
				lower[axis][i] = box.min[axis];
				upper[axis][i] = box.max[axis];
			}
		}

		/// Copies the box of entry from into entry to.
		void move(unsigned to, unsigned from)
		{
			for (int axis = 0; axis < 3; ++axis)
			{
				lower[axis][to] = lower[axis][from];
				upper[axis][to] = upper[axis][from];
			}
		}

		/// Marks with plane_bit the entries that lie wholly outside the plane and those that
		/// straddle it.
		void plane_sides(const Vec4 &plane, std::uint16_t plane_bit,
			std::uint16_t (&outside)[Capacity], std::uint16_t (&straddled)[Capacity]) const
		{
			add_plane_sides(*this, plane, plane_bit, outside, straddled);
		}

#if defined(__SSE2__)
		/// Entries i to i + 3 as AxisAlignedBox::classify sees them: the signed distance of the
		/// centre and the box's extent along the plane's normal.
		void plane_lanes(const PlaneLanes &plane, unsigned i, __m128 &distance,
			__m128 &radius) const
		{
			const __m128 half = _mm_set1_ps(0.5f);
			const __m128 sign = _mm_set1_ps(-0.0f);
			__m128 center[3];
			__m128 extent[3];
			for (int axis = 0; axis < 3; ++axis)
			{
				const __m128 lo = _mm_load_ps(&lower[axis][i]);
				const __m128 hi = _mm_load_ps(&upper[axis][i]);
				center[axis] = _mm_mul_ps(_mm_add_ps(lo, hi), half);
				extent[axis] = _mm_mul_ps(_mm_sub_ps(hi, lo), half);
			}
			const __m128 rx = _mm_andnot_ps(sign, _mm_mul_ps(extent[0], plane.a));
			const __m128 ry = _mm_andnot_ps(sign, _mm_mul_ps(extent[1], plane.b));
			const __m128 rz = _mm_andnot_ps(sign, _mm_mul_ps(extent[2], plane.c));
			radius = _mm_add_ps(_mm_add_ps(rx, ry), rz);
			const __m128 x = _mm_mul_ps(plane.a, center[0]);
			const __m128 y = _mm_mul_ps(plane.b, center[1]);
			const __m128 z = _mm_mul_ps(plane.c, center[2]);
			distance = _mm_add_ps(_mm_add_ps(_mm_add_ps(x, y), z), plane.d);
		}
#endif

		/// Bit i set when entry i intersects the box (touching counts).
		unsigned intersect_mask(const AxisAlignedBox &box) const
		{
#if defined(__SSE2__)
			if constexpr (Capacity % 4 == 0)
			{
				const __m128 min_x = _mm_set1_ps(box.min.x), max_x = _mm_set1_ps(box.max.x);
				const __m128 min_y = _mm_set1_ps(box.min.y), max_y = _mm_set1_ps(box.max.y);
				const __m128 min_z = _mm_set1_ps(box.min.z), max_z = _mm_set1_ps(box.max.z);
				unsigned mask = 0;
				for (unsigned i = 0; i < Capacity; i += 4)
				{
					__m128 hit = _mm_and_ps(_mm_cmpge_ps(max_x, _mm_load_ps(&lower[0][i])),
						_mm_cmple_ps(min_x, _mm_load_ps(&upper[0][i])));
					hit = _mm_and_ps(hit, _mm_cmpge_ps(max_y, _mm_load_ps(&lower[1][i])));
					hit = _mm_and_ps(hit, _mm_cmple_ps(min_y, _mm_load_ps(&upper[1][i])));
					hit = _mm_and_ps(hit, _mm_cmpge_ps(max_z, _mm_load_ps(&lower[2][i])));
					hit = _mm_and_ps(hit, _mm_cmple_ps(min_z, _mm_load_ps(&upper[2][i])));
					mask |= static_cast<unsigned>(_mm_movemask_ps(hit)) << i;
				}
				return mask;
			}
#endif
			unsigned mask = 0;
			for (unsigned i = 0; i < Capacity; ++i)
			{
				const bool hit = (box.max.x >= lower[0][i]) & (box.min.x <= upper[0][i])
					& (box.max.y >= lower[1][i]) & (box.min.y <= upper[1][i])
					& (box.max.z >= lower[2][i]) & (box.min.z <= upper[2][i]);
				mask |= static_cast<unsigned>(hit) << i;
			}
			return mask;
		}

		/// The overlap volume of the box with every entry, as AxisAlignedBox computes it.
		void overlap_volumes(const AxisAlignedBox &box, float (&out)[Capacity]) const
		{
#if defined(__SSE2__)
			if constexpr (Capacity % 4 == 0)
			{
				const __m128 zero = _mm_setzero_ps();
				for (unsigned i = 0; i < Capacity; i += 4)
				{
					__m128 product = _mm_set1_ps(1.0f);
					for (int axis = 0; axis < 3; ++axis)
					{
						const __m128 lo =
							_mm_max_ps(_mm_set1_ps(box.min[axis]), _mm_load_ps(&lower[axis][i]));
						const __m128 hi =
							_mm_min_ps(_mm_set1_ps(box.max[axis]), _mm_load_ps(&upper[axis][i]));
						const __m128 extent = _mm_sub_ps(hi, lo);
						const __m128 positive = _mm_and_ps(_mm_cmpgt_ps(extent, zero), extent);
						product = _mm_mul_ps(product, positive);
					}
					_mm_storeu_ps(&out[i], product);
				}
				return;
			}
#endif
			for (unsigned i = 0; i < Capacity; ++i)
			{
				out[i] = box.get_overlap_volume(get(i));
			}
		}

		/// Bit i set when entry i encloses the box.
		unsigned enclose_mask(const AxisAlignedBox &box) const
		{
#if defined(__SSE2__)
			if constexpr (Capacity % 4 == 0)
			{
				const __m128 min_x = _mm_set1_ps(box.min.x), max_x = _mm_set1_ps(box.max.x);
				const __m128 min_y = _mm_set1_ps(box.min.y), max_y = _mm_set1_ps(box.max.y);
				const __m128 min_z = _mm_set1_ps(box.min.z), max_z = _mm_set1_ps(box.max.z);
				unsigned mask = 0;
				for (unsigned i = 0; i < Capacity; i += 4)
				{
					__m128 inside = _mm_and_ps(_mm_cmple_ps(max_x, _mm_load_ps(&upper[0][i])),
						_mm_cmpge_ps(min_x, _mm_load_ps(&lower[0][i])));
					inside = _mm_and_ps(inside, _mm_cmple_ps(max_y, _mm_load_ps(&upper[1][i])));
					inside = _mm_and_ps(inside, _mm_cmpge_ps(min_y, _mm_load_ps(&lower[1][i])));
					inside = _mm_and_ps(inside, _mm_cmple_ps(max_z, _mm_load_ps(&upper[2][i])));
					inside = _mm_and_ps(inside, _mm_cmpge_ps(min_z, _mm_load_ps(&lower[2][i])));
					mask |= static_cast<unsigned>(_mm_movemask_ps(inside)) << i;
				}
				return mask;
			}
#endif
			unsigned mask = 0;
			for (unsigned i = 0; i < Capacity; ++i)
			{
				const bool inside = (box.max.x <= upper[0][i]) & (box.min.x >= lower[0][i])
					& (box.max.y <= upper[1][i]) & (box.min.y >= lower[1][i])
					& (box.max.z <= upper[2][i]) & (box.min.z >= lower[2][i]);
				mask |= static_cast<unsigned>(inside) << i;
			}
			return mask;
		}
	};

	/// Node volumes stored axis by axis (structure of arrays), so that a query is tested against
	/// four entries of a node at once.
	template <unsigned Capacity>
	struct alignas(16) RStarTreeSphereSlots
	{
		/// The volume of an entry.
		using Volume = BoundingSphere;

		/// The centres of the entries, axis by axis.
		float center[3][Capacity] = {};
		/// The radii of the entries.
		float radius[Capacity] = {};

		/// The sphere of entry i.
		BoundingSphere get(unsigned i) const
		{
			return BoundingSphere(Vec3(center[0][i], center[1][i], center[2][i]), radius[i]);
		}

		/// Stores the sphere of entry i.
		void set(unsigned i, const BoundingSphere &sphere)
		{
			for (int axis = 0; axis < 3; ++axis)
			{
				center[axis][i] = sphere.center[axis];
			}
			radius[i] = sphere.radius;
		}

		/// Copies the sphere of entry from into entry to.
		void move(unsigned to, unsigned from)
		{
			for (int axis = 0; axis < 3; ++axis)
			{
				center[axis][to] = center[axis][from];
			}
			radius[to] = radius[from];
		}

		/// Marks with plane_bit the entries that lie wholly outside the plane and those that
		/// straddle it.
		void plane_sides(const Vec4 &plane, std::uint16_t plane_bit,
			std::uint16_t (&outside)[Capacity], std::uint16_t (&straddled)[Capacity]) const
		{
			add_plane_sides(*this, plane, plane_bit, outside, straddled);
		}

#if defined(__SSE2__)
		/// Entries i to i + 3 as BoundingSphere::classify sees them: the signed distance of the
		/// centre and the radius.
		void plane_lanes(const PlaneLanes &plane, unsigned i, __m128 &distance,
			__m128 &sphere_radius) const
		{
			sphere_radius = _mm_load_ps(&radius[i]);
			const __m128 x = _mm_mul_ps(plane.a, _mm_load_ps(&center[0][i]));
			const __m128 y = _mm_mul_ps(plane.b, _mm_load_ps(&center[1][i]));
			const __m128 z = _mm_mul_ps(plane.c, _mm_load_ps(&center[2][i]));
			distance = _mm_add_ps(_mm_add_ps(_mm_add_ps(x, y), z), plane.d);
		}
#endif

		/// Bit i set when entry i intersects the sphere (touching does not count).
		unsigned intersect_mask(const BoundingSphere &sphere) const
		{
#if defined(__SSE2__)
			if constexpr (Capacity % 4 == 0)
			{
				const __m128 x = _mm_set1_ps(sphere.center.x), y = _mm_set1_ps(sphere.center.y);
				const __m128 z = _mm_set1_ps(sphere.center.z), r = _mm_set1_ps(sphere.radius);
				unsigned mask = 0;
				for (unsigned i = 0; i < Capacity; i += 4)
				{
					const __m128 dx = _mm_sub_ps(_mm_load_ps(&center[0][i]), x);
					const __m128 dy = _mm_sub_ps(_mm_load_ps(&center[1][i]), y);
					const __m128 dz = _mm_sub_ps(_mm_load_ps(&center[2][i]), z);
					const __m128 reach = _mm_add_ps(_mm_load_ps(&radius[i]), r);
					const __m128 distance = _mm_add_ps(
						_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
					const __m128 hit = _mm_cmplt_ps(distance, _mm_mul_ps(reach, reach));
					mask |= static_cast<unsigned>(_mm_movemask_ps(hit)) << i;
				}
				return mask;
			}
#endif
			unsigned mask = 0;
			for (unsigned i = 0; i < Capacity; ++i)
			{
				const float dx = center[0][i] - sphere.center.x;
				const float dy = center[1][i] - sphere.center.y;
				const float dz = center[2][i] - sphere.center.z;
				const float reach = radius[i] + sphere.radius;
				const bool hit = dx * dx + dy * dy + dz * dz < reach * reach;
				mask |= static_cast<unsigned>(hit) << i;
			}
			return mask;
		}

		/// The overlap volume of the sphere with every entry, as BoundingSphere computes it.
		void overlap_volumes(const BoundingSphere &sphere, float (&out)[Capacity]) const
		{
#if defined(__SSE2__)
			if constexpr (Capacity % 4 == 0)
			{
				const __m128 x = _mm_set1_ps(sphere.center.x), y = _mm_set1_ps(sphere.center.y);
				const __m128 z = _mm_set1_ps(sphere.center.z), r1 = _mm_set1_ps(sphere.radius);
				const __m128 two = _mm_set1_ps(2.0f), three = _mm_set1_ps(3.0f);
				for (unsigned i = 0; i < Capacity; i += 4)
				{
					const __m128 r2 = _mm_load_ps(&radius[i]);
					const __m128 dx = _mm_sub_ps(x, _mm_load_ps(&center[0][i]));
					const __m128 dy = _mm_sub_ps(y, _mm_load_ps(&center[1][i]));
					const __m128 dz = _mm_sub_ps(z, _mm_load_ps(&center[2][i]));
					const __m128 d = _mm_sqrt_ps(_mm_add_ps(
						_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
					const __m128 small = _mm_min_ps(r1, r2);
					const __m128 large = _mm_max_ps(r1, r2);
					const __m128 reach = _mm_add_ps(r1, r2);
					const __m128 inside = _mm_cmple_ps(_mm_add_ps(d, small), large);
					const __m128 apart = _mm_cmpge_ps(d, reach);
					const __m128 held = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(
						_mm_set1_ps(sphere_volume_factor), small), small), small);
					const __m128 gap = _mm_sub_ps(reach, d);
					const __m128 two_d = _mm_mul_ps(two, d);
					__m128 poly = _mm_add_ps(_mm_mul_ps(d, d), _mm_mul_ps(two_d, r1));
					poly = _mm_add_ps(poly, _mm_mul_ps(two_d, r2));
					poly = _mm_sub_ps(poly, _mm_mul_ps(_mm_mul_ps(three, r1), r1));
					poly = _mm_sub_ps(poly, _mm_mul_ps(_mm_mul_ps(three, r2), r2));
					poly = _mm_add_ps(poly, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(6.0f), r1), r2));
					const __m128 lens = _mm_div_ps(
						_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(volume_pi), gap), gap), poly),
						_mm_mul_ps(_mm_set1_ps(12.0f), d));
					const __m128 overlap = _mm_andnot_ps(apart, lens);
					_mm_storeu_ps(&out[i],
						_mm_or_ps(_mm_and_ps(inside, held), _mm_andnot_ps(inside, overlap)));
				}
				return;
			}
#endif
			for (unsigned i = 0; i < Capacity; ++i)
			{
				out[i] = sphere.get_overlap_volume(get(i));
			}
		}

		/// Bit i set: entry i encloses the sphere.
		unsigned enclose_mask(const BoundingSphere &sphere) const
		{
			unsigned mask = 0;
			for (unsigned i = 0; i < Capacity; ++i)
			{
				mask |= static_cast<unsigned>(get(i).encloses(sphere)) << i;
			}
			return mask;
		}
	};

	template <unsigned Type, unsigned Capacity>
	struct RStarTreeSlots;

	/// The slots of a box tree.
	template <unsigned Capacity>
	struct RStarTreeSlots<0, Capacity>
	{
		/// The slot layout.
		using type = RStarTreeBoxSlots<Capacity>;
	};

	/// The slots of a sphere tree.
	template <unsigned Capacity>
	struct RStarTreeSlots<1, Capacity>
	{
		/// The slot layout.
		using type = RStarTreeSphereSlots<Capacity>;
	};

	/// A node of RStarTree<NodeCapacity, LeafCapacity, Type>: up to NodeCapacity entries, each a
	/// volume, an id (an element in a leaf, a child node otherwise) and the frustum plane that
	/// last rejected the entry. Nodes live by value in the tree's node table.
	template <unsigned NodeCapacity, unsigned LeafCapacity, unsigned Type>
	struct alignas(64) RStarTreeNode
	{
		static_assert(NodeCapacity == LeafCapacity, "inner nodes and leaves share one layout");
		static_assert(NodeCapacity >= 2 && NodeCapacity < 32, "entry masks are 32 bits wide");

		/// The entry volumes of the tree's kind.
		using Slots = typename RStarTreeSlots<Type, NodeCapacity>::type;
		/// The volume of an entry.
		using Volume = typename Slots::Volume;
		/// Entries a node holds at most.
		static constexpr unsigned capacity = NodeCapacity;
		/// The level of a free slot of the node table.
		static constexpr std::uint32_t free_level = 0xffffffffu;
		/// The parent of a node that no entry names yet.
		static constexpr std::uint32_t no_parent = 0xffffffffu;

		/// The entry volumes.
		Slots volumes;
		/// The entry ids: elements in a leaf, child nodes otherwise.
		std::uint32_t ids[NodeCapacity] = {};
		// Plane indexes are below 16, so a byte each keeps a box node within four cache lines.
		/// Per entry, the frustum plane that last rejected it, tested first next time.
		std::uint8_t plane_caches[NodeCapacity] = {};
		/// The number of entries in use.
		std::uint32_t count = 0;
		/// 0 for a leaf, one more per level above; `free_level` for a free slot.
		std::uint32_t level = free_level;
		/// The node's index in the tree's node table.
		std::uint32_t id = 0;
		/// The node whose entry names this one; kept by the tree, meaningless for the root.
		std::uint32_t parent = no_parent;

		/// Whether its entries are elements.
		bool is_leaf() const { return level == 0; }
		/// Whether every entry is in use.
		bool is_full() const { return count == NodeCapacity; }
		/// Whether no entry is in use.
		bool empty() const { return count == 0; }
		/// Bit i set for each entry in use.
		unsigned entry_mask() const { return (1u << count) - 1u; }

		/// The volume of entry i.
		Volume get_volume(unsigned i) const { return volumes.get(i); }
		/// Stores the volume of entry i.
		void set_volume(unsigned i, const Volume &volume) { volumes.set(i, volume); }

		/// Refused (returns false, nothing changes) when the node is full.
		bool store(const Volume &volume, std::uint32_t entry_id)
		{
			if (count >= NodeCapacity)
			{
				return false;
			}
			volumes.set(count, volume);
			ids[count] = entry_id;
			plane_caches[count] = 0;
			++count;
			return true;
		}

		/// The last entry moves into the freed slot, so entry order is not stable under removal.
		bool remove(unsigned i)
		{
			if (i >= count)
			{
				return false;
			}
			const unsigned last = count - 1;
			if (i != last)
			{
				volumes.move(i, last);
				ids[i] = ids[last];
				plane_caches[i] = plane_caches[last];
			}
			count = last;
			return true;
		}

		/// Whether an entry has the id.
		bool contains(std::uint32_t entry_id) const
		{
			for (unsigned i = 0; i < count; ++i)
			{
				if (ids[i] == entry_id)
				{
					return true;
				}
			}
			return false;
		}

		/// The index of the entry of the id; an id not in the node fails with item_not_found.
		unsigned get_index(std::uint32_t entry_id) const
		{
			for (unsigned i = 0; i < count; ++i)
			{
				if (ids[i] == entry_id)
				{
					return i;
				}
			}
			throw item_not_found(format_message(L"Id %1% no in node %2%.", entry_id, id));
		}

		/// Entry 0 merged with the others in slot order (the order matters for spheres); all
		/// zero for a node without entries.
		Volume get_merged_volume() const
		{
			if (count == 0)
			{
				return Volume();
			}
			Volume merged = volumes.get(0);
			for (unsigned i = 1; i < count; ++i)
			{
				merged.merge(volumes.get(i));
			}
			return merged;
		}

		/// The qualified name of a member function, for messages.
		static std::string function_name(const char *member)
		{
			return "loamwick::RStarTreeNode<" + std::to_string(NodeCapacity) + ","
				+ std::to_string(LeafCapacity) + "," + std::to_string(Type) + ">::" + member;
		}
	};
}
