#pragma once

#include "loamwick/spatial/axis_aligned_box.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace loamwick
{
	/// A piece of a sub-mesh's index range with the box of its vertices, which a view may draw
	/// apart from the rest.
	struct SubMeshPart
	{
		/// The box around the vertices the part's indices use.
		AxisAlignedBox bounding_box;
		/// First index, counted in indices.
		std::uint32_t offset = 0;
		/// How many indices.
		std::uint32_t count = 0;
	};

	/// A range of the index buffer drawn as triangles with one material.
	struct SubMesh
	{
		/// The box around the sub-mesh's vertices, in mesh coordinates; lights are chosen for it.
		AxisAlignedBox bounding_box;
		/// Looked up in the material manager by whoever draws the mesh.
		std::wstring material;
		/// First index, counted in indices.
		std::uint32_t offset = 0;
		/// The number of indices.
		std::uint32_t count = 0;
		/// The smallest vertex index the range uses.
		std::uint32_t min_index = 0;
		/// The largest vertex index the range uses.
		std::uint32_t max_index = 0;
		/// Kept from the mesh file; nothing reads it.
		bool flag = false;
		/// The range in pieces, in order and covering it, for geometry merged from many objects;
		/// empty when the sub-mesh is only drawn whole.
		std::vector<SubMeshPart> parts;
	};

	using SubMeshes = std::vector<SubMesh>;

	/// The index width rule: 16-bit indices up to 65535 vertices, 32-bit above.
	constexpr bool uses_32_bit_indices(std::uint32_t vertex_count)
	{
		return vertex_count > 65535;
	}
	constexpr std::uint32_t get_index_size(std::uint32_t vertex_count)
	{
		return uses_32_bit_indices(vertex_count) ? 4 : 2;
	}
}
