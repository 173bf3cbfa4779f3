/*
 * Writes a box as text, minimum corner before maximum corner.
 */
#include "loamwick/spatial/axis_aligned_box.hpp"

namespace loamwick
{
	std::wostream &operator<<(std::wostream &s, const AxisAlignedBox &box)
	{
		return s << L"axis_aligned_box: [min] " << box.min << L" [max] " << box.max;
	}
}
