#pragma once

#include "loamwick/core/vec3.hpp"
#include "loamwick/spatial/axis_aligned_box.hpp"
#include "loamwick/spatial/bounding_sphere.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>

namespace loamwick
{
	/// The half line origin + t · direction for t ≥ 0. Every distance along a ray is such a t,
	/// so it is counted in units of the direction's length (world units for a unit direction).
	struct Ray
	{
		/// Where the ray starts.
		Vec3 origin;
		/// Where it runs, of any nonzero length.
		Vec3 direction;
		/// 1 / direction per axis, 0 for an axis the ray runs parallel to (a component too small
		/// for a finite inverse counts as zero).
		Vec3 inverse_direction;

		Ray() = default;
		/// The ray from the origin along the direction.
		Ray(const Vec3 &origin, const Vec3 &direction)
			: origin(origin), direction(direction),
			  inverse_direction(inverse(direction.x), inverse(direction.y), inverse(direction.z))
		{
		}

		/// The point at distance t.
		Vec3 at(float t) const { return origin + direction * t; }

		/// A finite origin and a finite direction whose squared length is a normal float
		/// (the sphere test divides by it).
		bool is_valid() const
		{
			const float length_squared = direction.dot(direction);
			return std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z)
				&& std::isfinite(direction.x) && std::isfinite(direction.y)
				&& std::isfinite(direction.z) && std::isfinite(length_squared)
				&& length_squared >= FLT_MIN;
		}

		/// Whether a direction component is too small for a finite inverse: the ray runs
		/// parallel to that axis.
		static bool is_parallel(float component) { return !(std::abs(component) >= FLT_MIN); }

	private:
		static float inverse(float component)
		{
			return is_parallel(component) ? 0.0f : 1.0f / component;
		}
	};

	/// How far past the far end of its slabs a ray may pass a box and still count as meeting it,
	/// relative to the distance: the box test stays conservative for geometry inside the box
	/// that was transformed and tested with float rounding of its own.
	inline constexpr float ray_box_slack = 1e-5f;
	/// How much an inner node's sphere is grown, relative to its radius, before a ray is tested
	/// against it: merged spheres enclose their children only within rounding.
	inline constexpr float ray_inner_sphere_slack = 1e-4f;
	/// How far behind the nearest hit found so far a ray query still looks, relative to that
	/// hit's distance: volumes and hits computed with rounding of their own may tie with it.
	inline constexpr float ray_distance_slack = 1e-5f;
	/// How far outside its edges a triangle is still hit, in barycentric units, so that a ray
	/// through an edge shared by two triangles hits at least one of them.
	inline constexpr float ray_triangle_edge_slack = 1e-6f;

	/// Slab test of the box (lx, ly, lz)–(hx, hy, hz). True when the ray meets it somewhere in
	/// [0, max_distance] (touching counts); entry is then where it enters, 0 when the origin lies
	/// inside. A ray parallel to an axis stays within that axis's slab or never enters it, even
	/// when it runs along a face. Every rounding step is monotonic in the bounds, so a box that
	/// encloses another is met whenever the other is, and never entered later.
	inline bool ray_box_entry(const Ray &ray, float lx, float ly, float lz, float hx, float hy,
		float hz, float max_distance, float &entry)
	{
		float near = 0.0f;
		float far = max_distance;
		const float lower[3] = {lx, ly, lz};
		const float upper[3] = {hx, hy, hz};
		for (int axis = 0; axis < 3; ++axis)
		{
			if (Ray::is_parallel(ray.direction[axis]))
			{
				if (ray.origin[axis] < lower[axis] || ray.origin[axis] > upper[axis])
				{
					return false;
				}
				continue;
			}
			const float t1 = (lower[axis] - ray.origin[axis]) * ray.inverse_direction[axis];
			const float t2 = (upper[axis] - ray.origin[axis]) * ray.inverse_direction[axis];
			near = std::max(near, std::min(t1, t2));
			far = std::min(far, std::max(t1, t2));
		}
		if (!(near * (1.0f - ray_box_slack) <= far))
		{
			return false;
		}
		entry = near;
		return true;
	}

	inline bool intersect_ray_box(const Ray &ray, const AxisAlignedBox &box, float max_distance,
		float &entry)
	{
		return ray_box_entry(ray, box.min.x, box.min.y, box.min.z, box.max.x, box.max.y,
			box.max.z, max_distance, entry);
	}

	/// The ray against the sphere around (cx, cy, cz) of the radius: true when it meets the
	/// sphere somewhere in [0, max_distance] (touching counts), with the entry as for boxes.
	inline bool ray_sphere_entry(const Ray &ray, float cx, float cy, float cz, float radius,
		float max_distance, float &entry)
	{
		const Vec3 offset = ray.origin - Vec3(cx, cy, cz);
		const float a = ray.direction.dot(ray.direction);
		const float b = offset.dot(ray.direction);
		const float c = offset.dot(offset) - radius * radius;
		const float discriminant = b * b - a * c;
		if (!(discriminant >= 0.0f))
		{
			return false;
		}
		const float root = std::sqrt(discriminant);
		const float far = (-b + root) / a;
		const float near = std::fmax((-b - root) / a, 0.0f);
		if (!(far >= 0.0f) || !(near <= max_distance))
		{
			return false;
		}
		entry = near;
		return true;
	}

	inline bool intersect_ray_sphere(const Ray &ray, const BoundingSphere &sphere,
		float max_distance, float &entry)
	{
		return ray_sphere_entry(ray, sphere.center.x, sphere.center.y, sphere.center.z,
			sphere.radius, max_distance, entry);
	}

	/// The triangle a, b, c, from either side. True when the ray hits it at a distance in
	/// [0, max_distance], with that distance. A ray that runs (almost) within the triangle's
	/// plane, and a triangle without area, are missed.
	inline bool intersect_ray_triangle(const Ray &ray, const Vec3 &a, const Vec3 &b,
		const Vec3 &c, float max_distance, float &distance)
	{
		const Vec3 edge1 = b - a;
		const Vec3 edge2 = c - a;
		const Vec3 p = ray.direction.cross(edge2);
		const float determinant = edge1.dot(p);
		// determinant = −direction · normal: compared with the lengths it is the cosine of the
		// angle between the ray and the plane.
		const Vec3 normal = edge1.cross(edge2);
		const float cosine_limit = 1e-7f;
		if (!(determinant * determinant
				> cosine_limit * cosine_limit * ray.direction.dot(ray.direction)
					* normal.dot(normal)))
		{
			return false;
		}
		const float inverse = 1.0f / determinant;
		const Vec3 s = ray.origin - a;
		const float u = s.dot(p) * inverse;
		if (u < -ray_triangle_edge_slack || u > 1.0f + ray_triangle_edge_slack)
		{
			return false;
		}
		const Vec3 q = s.cross(edge1);
		const float v = ray.direction.dot(q) * inverse;
		if (v < -ray_triangle_edge_slack || u + v > 1.0f + ray_triangle_edge_slack)
		{
			return false;
		}
		const float t = edge2.dot(q) * inverse;
		if (!(t >= 0.0f && t <= max_distance))
		{
			return false;
		}
		distance = t;
		return true;
	}

	/// "ray: [origin] <x, y, z> [direction] <x, y, z>"
	inline std::wostream &operator<<(std::wostream &s, const Ray &ray)
	{
		return s << L"ray: [origin] " << ray.origin << L" [direction] " << ray.direction;
	}
}
