#pragma once

namespace loamwick
{
	/// The largest finite float divided by 8: the largest magnitude a coordinate may have cubed,
	/// so that volumes of valid boxes and spheres stay finite.
	inline constexpr float volume_validity_limit = 4.2535293e37f;
	/// The largest difference per component of two volumes that still count as equal.
	inline constexpr float volume_equality_tolerance = 0.00001f;
	/// Factor on the enclosing sphere's radius when testing containment, so that a sphere holds
	/// the merge it was computed from despite rounding.
	inline constexpr float sphere_containment_slack = 1.00001f;
	inline constexpr float sphere_volume_factor = 4.1887903f; // 4π/3
	inline constexpr float sphere_margin_factor = 4.712389f; // 3π/2
	inline constexpr float volume_pi = 3.1415927f;

	/// Results of classifying a volume against a plane or a frustum.
	inline constexpr unsigned plane_inside = 0;
	inline constexpr unsigned plane_straddling = 1;
	inline constexpr unsigned plane_outside = 2;
}
