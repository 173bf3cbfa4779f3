#pragma once

#include "loamwick/core/mat4.hpp"
#include "loamwick/core/vec4.hpp"
#include "loamwick/spatial/axis_aligned_box.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace loamwick
{
	class Object;

	/// The projection and view of a depth map drawn from the sun.
	struct ShadowView
	{
		Mat4 projection;
		Mat4 view;
	};

	/// The sun's parallel view of what the camera sees. Across the sun it encloses the world boxes
	/// of `receivers` (the world box when none is listed); towards the sun it reaches the end of
	/// `world`, so that whatever stands between the sun and a receiver casts into the map. The
	/// square it covers grows in steps of an eighth of a power of two and its centre moves in
	/// whole texels of a `width` × `height` map: a camera that moves a little leaves every texel
	/// where it was, and the edges of the shadows keep still.
	/// `sun_position` is a directional light's: the direction towards the sun in x, y and z.
	ShadowView fit_sun_view(const Vec4 &sun_position,
		const std::vector<std::shared_ptr<Object>> &receivers, const AxisAlignedBox &world,
		std::uint32_t width, std::uint32_t height);
}
