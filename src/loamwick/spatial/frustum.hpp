#pragma once

#include "loamwick/core/vec4.hpp"
#include "loamwick/spatial/bounding_volume_constants.hpp"

#include <array>
#include <bit>
#include <cstdint>

namespace loamwick
{
	/// Up to 16 planes (a, b, c, d), each with its inner side where a·x + b·y + c·z + d > 0, and
	/// a mask of the planes in use: the six view planes and up to ten further clip planes.
	class Frustum
	{
	public:
		/// Planes a frustum holds at most.
		static constexpr unsigned max_planes = 16;

		/// The plane at index (below `max_planes`).
		const Vec4 &get_plane(unsigned index) const;
		/// Stores the plane; whether it is tested is up to the plane mask.
		void set_plane(unsigned index, const Vec4 &plane);
		/// Bit i set: plane i is tested.
		std::uint16_t get_plane_mask() const { return plane_mask; }
		/// Sets which planes are tested.
		void set_plane_mask(std::uint16_t mask) { plane_mask = mask; }

		/// Classifies a box or sphere against the planes of `mask`: 0 inside all of them,
		/// 1 straddling at least one (those go to `out_mask`), 2 outside one. `plane_cache` names
		/// the plane tried first and learns the plane that rejected the volume, so that a volume
		/// rejected in one frame is usually rejected by one test in the next.
		template <typename Volume>
		unsigned classify(const Volume &volume, std::uint16_t mask, std::uint32_t &plane_cache,
			std::uint16_t &out_mask) const
		{
			out_mask = 0;
			unsigned result = plane_inside;
			if (plane_cache >= max_planes) [[unlikely]]
			{
				throw_bad_plane_cache(plane_cache);
			}
			unsigned working = mask;
			const unsigned cached_bit = 1u << plane_cache;
			if (working & cached_bit)
			{
				const unsigned side = volume.classify(planes[plane_cache]);
				if (side == plane_outside)
				{
					return plane_outside;
				}
				if (side == plane_straddling)
				{
					out_mask = static_cast<std::uint16_t>(cached_bit);
					result = plane_straddling;
				}
				working &= ~cached_bit;
			}
			while (working != 0)
			{
				const unsigned i = static_cast<unsigned>(std::countr_zero(working));
				working &= working - 1;
				const unsigned side = volume.classify(planes[i]);
				if (side == plane_outside)
				{
					plane_cache = i;
					return plane_outside;
				}
				if (side == plane_straddling)
				{
					out_mask = static_cast<std::uint16_t>(out_mask | (1u << i));
					result = plane_straddling;
				}
			}
			return result;
		}

		/// The first `count` volumes of an R*-tree node's slots classified at once: the same
		/// results, output masks and plane cache updates as `classify` on each volume in turn
		/// (the output mask of a rejected volume is 0). The slots test one plane against every
		/// volume together (`plane_sides`), so each plane of the mask is visited once per node.
		template <typename Slots, unsigned Capacity>
		void classify_slots(const Slots &slots, unsigned count, std::uint16_t mask,
			std::uint8_t (&plane_caches)[Capacity], unsigned (&results)[Capacity],
			std::uint16_t (&out_masks)[Capacity]) const
		{
			alignas(16) std::uint16_t outside_planes[Capacity] = {};
			alignas(16) std::uint16_t straddled_planes[Capacity] = {};
			for (unsigned working = mask; working != 0; working &= working - 1)
			{
				const unsigned plane = static_cast<unsigned>(std::countr_zero(working));
				slots.plane_sides(planes[plane], static_cast<std::uint16_t>(1u << plane),
					outside_planes, straddled_planes);
			}
			for (unsigned i = 0; i < count; ++i)
			{
				const unsigned cache = plane_caches[i];
				if (cache >= max_planes) [[unlikely]]
				{
					throw_bad_plane_cache(cache);
				}
				const unsigned outside = outside_planes[i];
				// A rejected volume keeps its cached plane when that plane rejects it too, and
				// otherwise learns the lowest rejecting plane.
				const bool keeps_cache = outside == 0 || (outside & (1u << cache)) != 0;
				plane_caches[i] = static_cast<std::uint8_t>(
					keeps_cache ? cache : static_cast<unsigned>(std::countr_zero(outside)));
				out_masks[i] = outside != 0 ? std::uint16_t{0} : straddled_planes[i];
				results[i] = outside != 0 ? plane_outside
					: straddled_planes[i] != 0 ? plane_straddling : plane_inside;
			}
		}

	private:
		[[noreturn]] static void throw_bad_plane_cache(std::uint32_t plane_cache);

		std::array<Vec4, max_planes> planes{};
		std::uint16_t plane_mask = 0;
	};
}
