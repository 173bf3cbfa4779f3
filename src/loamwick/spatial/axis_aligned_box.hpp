#pragma once

#include "loamwick/core/vec3.hpp"
#include "loamwick/core/vec4.hpp"
#include "loamwick/spatial/bounding_volume_constants.hpp"

#include <cmath>
#include <ostream>

namespace loamwick
{
	/// A box with faces parallel to the coordinate planes; min ≤ max on every axis when valid.
	struct AxisAlignedBox
	{
		/// The corner with the smallest coordinates.
		Vec3 min;
		/// The corner with the largest coordinates.
		Vec3 max;

		constexpr AxisAlignedBox() = default;
		/// The box from min to max.
		constexpr AxisAlignedBox(const Vec3 &min, const Vec3 &max) : min(min), max(max) {}

		/// Written so that NaN fails every comparison and makes the box invalid.
		bool is_valid() const
		{
			for (int i = 0; i < 3; ++i)
			{
				if (!(std::abs(cube(max[i])) <= volume_validity_limit)
					|| !(std::abs(cube(min[i])) <= volume_validity_limit) || !(min[i] <= max[i]))
				{
					return false;
				}
			}
			return true;
		}

		/// Equality within the tolerance on each of the six components.
		bool equals(const AxisAlignedBox &o) const
		{
			for (int i = 0; i < 3; ++i)
			{
				if (!(std::abs(min[i] - o.min[i]) <= volume_equality_tolerance)
					|| !(std::abs(max[i] - o.max[i]) <= volume_equality_tolerance))
				{
					return false;
				}
			}
			return true;
		}

		/// Grows this box to enclose the other.
		void merge(const AxisAlignedBox &o)
		{
			min = loamwick::min(min, o.min);
			max = loamwick::max(max, o.max);
		}

		/// The volume; 0 for a flat box.
		float get_volume() const { return (max.x - min.x) * (max.y - min.y) * (max.z - min.z); }
		/// The sum of the edge lengths along the three axes.
		float get_margin() const { return (max.x - min.x) + (max.y - min.y) + (max.z - min.z); }

		/// The volume the two boxes share; 0 when they do not overlap.
		float get_overlap_volume(const AxisAlignedBox &o) const
		{
			float result = 1.0f;
			for (int i = 0; i < 3; ++i)
			{
				const float lo = min[i] > o.min[i] ? min[i] : o.min[i];
				const float hi = max[i] < o.max[i] ? max[i] : o.max[i];
				const float extent = hi - lo;
				result *= extent > 0.0f ? extent : 0.0f;
			}
			return result;
		}

		/// Touching counts as intersecting.
		bool intersects(const AxisAlignedBox &o) const
		{
			return o.max.x >= min.x && o.min.x <= max.x && o.max.y >= min.y && o.min.y <= max.y
				&& o.max.z >= min.z && o.min.z <= max.z;
		}

		/// Whether the other box lies wholly inside this one; touching faces count as inside.
		bool encloses(const AxisAlignedBox &o) const
		{
			return o.max.x <= max.x && o.min.x >= min.x && o.max.y <= max.y && o.min.y >= min.y
				&& o.max.z <= max.z && o.min.z >= min.z;
		}

		/// The smallest coordinate along the axis (0 to 2).
		float get_lower_bound(int axis) const { return min[axis]; }
		/// The largest coordinate along the axis (0 to 2).
		float get_upper_bound(int axis) const { return max[axis]; }

		/// The centre of the box.
		Vec3 get_center() const { return (min + max) * 0.5f; }

		/// 0 wholly on the inner (positive) side, 1 straddling, 2 wholly outside; a tie is 1.
		unsigned classify(const Vec4 &plane) const
		{
			const Vec3 center = (min + max) * 0.5f;
			const Vec3 extent = (max - min) * 0.5f;
			const float radius = std::abs(extent.x * plane.x) + std::abs(extent.y * plane.y)
				+ std::abs(extent.z * plane.z);
			const float distance = plane.x * center.x + plane.y * center.y + plane.z * center.z
				+ plane.w;
			if (distance < -radius)
			{
				return plane_outside;
			}
			return distance > radius ? plane_inside : plane_straddling;
		}

	private:
		static float cube(float v) { return v * v * v; }
	};

	/// "axis_aligned_box: [min] <x, y, z> [max] <x, y, z>"
	std::wostream &operator<<(std::wostream &s, const AxisAlignedBox &box);
}
