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
		static constexpr unsigned face_count = 6;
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

		float a[face_count];
		float b[face_count];
		float c[face_count];
		float d[face_count];

	private:
		LightBoxPlanes() = default;
		void build_scalar(const AxisAlignedBox &box, Transform m);
	};
}
