#pragma once

#include "loamwick/spatial/axis_aligned_box.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace loamwick
{
	class Frustum;
	class Mesh;
	class Object;

	/// Which parts of their sub-meshes a view keeps of the objects in its list: merged static
	/// geometry is one object whose sub-mesh holds a part for each object merged into it, and a
	/// view sees only some of them. A part whose box lies outside the view draws no pixel, so
	/// leaving it out changes nothing in the picture. Sub-meshes without parts are drawn whole.
	class SubMeshCulling
	{
	public:
		/// A box is left out only when it lies this far outside the view, so that the rounding
		/// of the box's corners never takes away a triangle that the driver would still draw.
		static constexpr float margin = 1.0f / 256.0f;

		/// Forgets every list looked at: every part is drawn.
		void clear();
		/// Looks at the objects of the list, in list order, as the frustum that filled it sees
		/// them.
		void fill(const std::vector<std::shared_ptr<Object>> &list, const Frustum &frustum);
		/// A flag per part of the object at this position of the list, for its sub-meshes' parts
		/// one after the other, set where the part is drawn; null when all of them are, also when
		/// the object has another mesh than when the list was looked at.
		const std::uint8_t *get_drawn(std::size_t position, const Object &object) const;

		/// Whether some sub-mesh of an object has parts.
		static bool has_parts(const Object &object);
		/// The box of a part's box under the object transform, grown by `margin`.
		static AxisAlignedBox get_world_box(const Object &object, const AxisAlignedBox &box);

	private:
		struct Entry
		{
			/// Null where every part is drawn.
			const Mesh *mesh = nullptr;
			std::size_t first = 0;
		};

		std::vector<Entry> entries;
		std::vector<std::uint8_t> drawn;
	};
}
