#pragma once

#include <span>

namespace loamwick
{
	/// An object transform: rows 0 to 2 of a row-major 4 × 4 matrix whose fourth row is
	/// (0, 0, 0, 1).
	using ObjectTransform = std::span<const float, 12>;
}
