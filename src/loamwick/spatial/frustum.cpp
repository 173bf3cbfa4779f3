/*
 * Gives checked access to the plane slots: an index of 16 or more throws before the array is
 * touched.
 */
#include "loamwick/spatial/frustum.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"

namespace loamwick
{
	const Vec4 &Frustum::get_plane(unsigned index) const
	{
		if (index >= max_planes)
		{
			throw invalid_parameter(format_message(L"Plane index %1% is out of range.", index));
		}
		return planes[index];
	}

	void Frustum::set_plane(unsigned index, const Vec4 &plane)
	{
		if (index >= max_planes)
		{
			throw invalid_parameter(format_message(L"Plane index %1% is out of range.", index));
		}
		planes[index] = plane;
	}

	// classify and classify_slots call this before an out-of-range cached plane can serve as index
	// or shift count.
	void Frustum::throw_bad_plane_cache(std::uint32_t plane_cache)
	{
		throw internal_error(format_message(L"Plane index %1% is out of range.", plane_cache));
	}
}
