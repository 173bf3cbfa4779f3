/*
 * Writes a sphere as one piece of wide text, without a newline.
 */
#include "loamwick/spatial/bounding_sphere.hpp"

namespace loamwick
{
	std::wostream &operator<<(std::wostream &s, const BoundingSphere &sphere)
	{
		return s << L"sphere: [center] " << sphere.center << L" [radius] " << sphere.radius;
	}
}
