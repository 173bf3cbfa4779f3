#pragma once

#include "loamwick/core/vec3.hpp"
#include "loamwick/core/vec4.hpp"
#include "loamwick/spatial/axis_aligned_box.hpp"
#include "loamwick/spatial/bounding_volume_constants.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>

namespace loamwick
{
	/// A sphere; valid when its radius is not negative and its extent stays within the limit.
	struct BoundingSphere
	{
		/// The centre.
		Vec3 center;
		/// The radius; not negative when valid.
		float radius = 0.0f;

		constexpr BoundingSphere() = default;
		/// The sphere around center of that radius.
		constexpr BoundingSphere(const Vec3 &center, float radius) : center(center), radius(radius)
		{
		}

		/// Written so that NaN fails every comparison and makes the sphere invalid.
		bool is_valid() const
		{
			for (int i = 0; i < 3; ++i)
			{
				const float upper = center[i] + radius;
				const float lower = center[i] - radius;
				if (!(std::abs(upper * upper * upper) <= volume_validity_limit)
					|| !(std::abs(lower * lower * lower) <= volume_validity_limit)
					|| !(lower <= upper))
				{
					return false;
				}
			}
			return true;
		}

		/// Equality within the tolerance on the centre and the radius.
		bool equals(const BoundingSphere &o) const
		{
			return std::abs(center.x - o.center.x) <= volume_equality_tolerance
				&& std::abs(center.y - o.center.y) <= volume_equality_tolerance
				&& std::abs(center.z - o.center.z) <= volume_equality_tolerance
				&& std::abs(radius - o.radius) <= volume_equality_tolerance;
		}

		/// Grows this sphere to enclose the other; the result depends on the order of merging.
		/// Computed in double precision, with the radius rounded up by what rounding the centre
		/// moved it, so that the result really holds both: far from the origin a sphere rounded
		/// to nearest can miss a member by more than the containment slack, and the tree then
		/// cannot find that member to remove it.
		void merge(const BoundingSphere &o)
		{
			const double distance = distance_between(center, o.center);
			if (distance + radius <= o.radius)
			{
				*this = o;
				return;
			}
			if (radius < distance + o.radius)
			{
				const double l = ((static_cast<double>(o.radius) - radius) / distance + 1.0) / 2.0;
				const double k = ((static_cast<double>(radius) - o.radius) / distance + 1.0) / 2.0;
				double moved = 0.0; // bounds the distance between the exact and the rounded centre
				for (int i = 0; i < 3; ++i)
				{
					const double exact = l * o.center[i] + k * center[i];
					center[i] = static_cast<float>(exact);
					moved += std::abs(center[i] - exact);
				}
				const double needed = (distance + radius + o.radius) / 2.0 + moved;
				radius = static_cast<float>(needed);
				if (radius < needed)
				{
					// The next float up: positive floats order like their bit patterns.
					radius = std::bit_cast<float>(std::bit_cast<std::uint32_t>(radius) + 1);
				}
			}
		}

		/// The volume.
		float get_volume() const { return sphere_volume_factor * radius * radius * radius; }
		/// The sphere's measure of size for the tree's split choices, in proportion to the radius.
		float get_margin() const { return sphere_margin_factor * radius; }

		/// The volume the two spheres share; 0 when they do not overlap.
		float get_overlap_volume(const BoundingSphere &o) const
		{
			const float distance = (center - o.center).length();
			const float r = radius < o.radius ? radius : o.radius;
			const float big_r = radius < o.radius ? o.radius : radius;
			if (distance + r <= big_r)
			{
				return sphere_volume_factor * r * r * r;
			}
			if (distance >= radius + o.radius)
			{
				return 0.0f;
			}
			const float gap = radius + o.radius - distance;
			return volume_pi * gap * gap
				* (distance * distance + 2.0f * distance * radius + 2.0f * distance * o.radius
					- 3.0f * radius * radius - 3.0f * o.radius * o.radius
					+ 6.0f * radius * o.radius)
				/ (12.0f * distance);
		}

		/// Touching does not count as intersecting.
		bool intersects(const BoundingSphere &o) const
		{
			const Vec3 d = center - o.center;
			const float reach = radius + o.radius;
			return d.dot(d) < reach * reach;
		}

		/// Whether the other sphere lies wholly inside this one.
		bool encloses(const BoundingSphere &o) const
		{
			return static_cast<double>(radius) * sphere_containment_slack
				>= o.radius + distance_between(center, o.center);
		}

		/// The smallest coordinate of the sphere along the axis (0 to 2).
		float get_lower_bound(int axis) const { return center[axis] - radius; }
		/// The largest coordinate of the sphere along the axis (0 to 2).
		float get_upper_bound(int axis) const { return center[axis] + radius; }

		/// 0 wholly on the inner (positive) side, 1 straddling, 2 wholly outside; a tie is 1.
		unsigned classify(const Vec4 &plane) const
		{
			const float distance = plane.x * center.x + plane.y * center.y + plane.z * center.z
				+ plane.w;
			if (distance < -radius)
			{
				return plane_outside;
			}
			return distance > radius ? plane_inside : plane_straddling;
		}

	private:
		static double distance_between(const Vec3 &a, const Vec3 &b)
		{
			const double x = static_cast<double>(a.x) - b.x;
			const double y = static_cast<double>(a.y) - b.y;
			const double z = static_cast<double>(a.z) - b.z;
			return std::sqrt(x * x + y * y + z * z);
		}
	};

	/// Centre in the middle of the box, radius half its diagonal.
	inline BoundingSphere enclosing_sphere(const AxisAlignedBox &box)
	{
		const Vec3 center = (box.min + box.max) / 2.0f;
		return BoundingSphere(center, (box.min - center).length());
	}

	inline AxisAlignedBox enclosing_box(const BoundingSphere &sphere)
	{
		const Vec3 reach(sphere.radius, sphere.radius, sphere.radius);
		return AxisAlignedBox(sphere.center - reach, sphere.center + reach);
	}

	/// "sphere: [center] <x, y, z> [radius] r"
	std::wostream &operator<<(std::wostream &s, const BoundingSphere &sphere);
}
