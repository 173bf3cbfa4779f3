#pragma once

#include "loamwick/scene/light.hpp"
#include "loamwick/spatial/axis_aligned_box.hpp"

#include <span>

namespace loamwick
{
	class Frustum;

	/// The six faces of a box moved by an object transform, as `LightManager::box_frustum` makes
	/// them, with each coefficient in an array of its own for the distance of a light to the
	/// nearest face.
	struct LightBoxPlanes
	{
		/// A box has six faces.
		static constexpr unsigned face_count = 6;
		/// Rows 0 to 2 of a row-major 4 × 4 matrix.
		using Transform = std::span<const float, 12>;

		/// With SSE2 the three rows of the transform share one register; the results are the
		/// bits `scalar` gives, operation for operation.
		LightBoxPlanes(const AxisAlignedBox &box, Transform m);
		/// The planes in plain float arithmetic, as a build without SSE2 makes them.
		static LightBoxPlanes scalar(const AxisAlignedBox &box, Transform m);

		/// The planes as a frustum that tests all six.
		void store(Frustum &frustum) const;
		/// The class of a light at `p` with the radii of its thresholds: -1 to 6 for the first
		/// radius the nearest face lies beyond, 7 inside all of them.
		int classify(const Vec3 &p, const Light::Radii &radii) const;

		/// The x components of the face normals.
		float a[face_count];
		/// The y components of the face normals.
		float b[face_count];
		/// The z components of the face normals.
		float c[face_count];
		/// The plane offsets: a point p lies inside face i when a·p.x + b·p.y + c·p.z + d ≥ 0.
		float d[face_count];

	private:
		LightBoxPlanes() = default;
		void build_scalar(const AxisAlignedBox &box, Transform m);
	};
}
