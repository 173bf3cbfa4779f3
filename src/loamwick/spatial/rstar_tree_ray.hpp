#pragma once

#include "loamwick/spatial/ray.hpp"
#include "loamwick/spatial/rstar_tree_node.hpp"

#include <type_traits>

namespace loamwick
{
	/// Which entries of the node the ray meets within max_distance: bit i for entry i, whose
	/// entry distance goes to entries[i]. Boxes are tested as they are, since a box test never
	/// misses a box that an enclosing one does not; an inner node's spheres are grown a little
	/// first, because a merged sphere holds its children only within rounding.
	template <typename Node>
	unsigned ray_entry_mask(const Node &node, const Ray &ray, float max_distance,
		float (&entries)[Node::capacity])
	{
		const auto &slots = node.volumes;
		unsigned mask = 0;
		for (unsigned i = 0; i < node.count; ++i)
		{
			bool met;
			if constexpr (std::is_same_v<typename Node::Volume, AxisAlignedBox>)
			{
				met = ray_box_entry(ray, slots.lower[0][i], slots.lower[1][i], slots.lower[2][i],
					slots.upper[0][i], slots.upper[1][i], slots.upper[2][i], max_distance,
					entries[i]);
			}
			else
			{
				const float growth = node.is_leaf() ? 1.0f : 1.0f + ray_inner_sphere_slack;
				met = ray_sphere_entry(ray, slots.center[0][i], slots.center[1][i],
					slots.center[2][i], slots.radius[i] * growth, max_distance, entries[i]);
			}
			mask |= static_cast<unsigned>(met) << i;
		}
		return mask;
	}
}
