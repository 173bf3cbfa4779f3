#include "loamwick/world/static_instancing.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"
#include "loamwick/world/static_instancing_grid.hpp"

#include <cstring>

namespace loamwick
{
	namespace
	{
		using S = VertexElementSemanticType;

		Vec3 apply_rotation(const StaticInstancing::Transform &t, const Vec3 &v)
		{
			return {t[0] * v.x + t[1] * v.y + t[2] * v.z, t[4] * v.x + t[5] * v.y + t[6] * v.z,
				t[8] * v.x + t[9] * v.y + t[10] * v.z};
		}

		Vec3 apply(const StaticInstancing::Transform &t, const Vec3 &p)
		{
			return apply_rotation(t, p) + Vec3(t[3], t[7], t[11]);
		}

		Vec3 xyz(const Vec4 &v)
		{
			return {v.x, v.y, v.z};
		}

		/// Copies one element of every source vertex into the merged tool.
		void copy_element(const VertexTool &source, const VertexElement &element,
			const StaticInstancing::Transform &transform, VertexTool &merged,
			std::uint32_t first, AxisAlignedBox &box)
		{
			const VertexElement *target = merged.find_element(element.semantic);
			if (target == nullptr)
			{
				return;
			}
			for (std::uint32_t i = 0; i < source.get_vertex_count(); ++i)
			{
				Vec4 value =
					VertexTool::get_value(element.type, element.normalized, source.get_address(element, i));
				if (element.semantic == S::position)
				{
					const Vec3 p = apply(transform, xyz(value));
					box.merge({p, p});
					value = Vec4(p, 1.0f);
				}
				else if (element.semantic == S::normal || element.semantic == S::tangent)
				{
					value = Vec4(apply_rotation(transform, xyz(value).normalized()).normalized(), 0.0f);
				}
				VertexTool::set_value(target->type, target->normalized, value,
					merged.get_address(*target, first + i));
			}
		}

		/// Positions relative to the centre of their box, which becomes the object's translation.
		void move_to_centre(StaticInstancing::MergedGeometry &merged)
		{
			const VertexElement *position = merged.tool.find_element(S::position);
			if (position == nullptr || !merged.box.is_valid())
			{
				return;
			}
			merged.origin = merged.box.get_center();
			for (std::uint32_t i = 0; i < merged.tool.get_vertex_count(); ++i)
			{
				auto *address = merged.tool.get_address(*position, i);
				const Vec4 p = VertexTool::get_value(position->type, position->normalized, address);
				VertexTool::set_value(position->type, position->normalized,
					Vec4(xyz(p) - merged.origin, 1.0f), address);
			}
		}

		std::uint32_t append_indices(const StaticInstancing::SourceMesh &source, std::uint32_t first,
			std::uint8_t *out)
		{
			const auto *indices = source.index_buffer != nullptr ? source.index_buffer->get_data() : nullptr;
			std::uint32_t written = 0;
			for (const auto &sub_mesh : source.sub_meshes)
			{
				for (std::uint32_t k = 0; k < sub_mesh.count; ++k)
				{
					std::uint16_t index;
					std::memcpy(&index, indices + 2 * (static_cast<std::size_t>(sub_mesh.offset) + k), 2);
					index = static_cast<std::uint16_t>(first + index);
					std::memcpy(out + 2 * static_cast<std::size_t>(written++), &index, 2);
				}
			}
			return written;
		}
	}

	std::uint32_t StaticInstancing::SourceMesh::get_index_count() const
	{
		std::uint32_t count = 0;
		for (const auto &sub_mesh : sub_meshes)
		{
			count += sub_mesh.count;
		}
		return count;
	}

	const VertexElements &StaticInstancing::get_merged_format()
	{
		static const VertexElements format = [] {
			using T = VertexElementType;
			VertexElements elements{{S::position, T::float3, 0}, {S::normal, T::float3, 0},
				{S::texture_coordinate_0, T::float2, 0}};
			VertexElementUtil::prepare(elements);
			return elements;
		}();
		return format;
	}

	StaticInstancing::MergedGeometry StaticInstancing::merge(const std::vector<Placement> &placements)
	{
		std::uint64_t vertex_count = 0;
		std::uint64_t index_count = 0;
		for (const auto &placement : placements)
		{
			if (uses_32_bit_indices(placement.mesh->tool.get_vertex_count()))
			{
				throw internal_error(format_message(L"Can`t merge a mesh of %1% vertices into static "
													L"geometry with 16-bit indices.",
										 placement.mesh->tool.get_vertex_count()),
					__FILE__, "loamwick::StaticInstancing::merge", __LINE__);
			}
			vertex_count += placement.mesh->tool.get_vertex_count();
			index_count += placement.mesh->get_index_count();
		}
		if (vertex_count > max_vertices)
		{
			throw internal_error(format_message(L"Can`t merge %1% vertices into static geometry with "
												L"16-bit indices.",
									 vertex_count),
				__FILE__, "loamwick::StaticInstancing::merge", __LINE__);
		}

		MergedGeometry merged;
		merged.tool = VertexTool(get_merged_format(), static_cast<std::uint32_t>(vertex_count));
		// An element a source lacks stays zero rather than whatever the allocation held.
		for (const auto &buffer : merged.tool.get_buffers())
		{
			std::memset(buffer->get_data(), 0, buffer->get_size());
		}
		merged.index_count = static_cast<std::uint32_t>(index_count);
		merged.index_buffer = std::make_shared<MemoryBuffer>(2 * merged.index_count);
		merged.box = StaticInstancingGrid::empty_box();

		std::uint8_t *indices = merged.index_buffer->get_data();
		std::uint32_t first = 0;
		for (const auto &placement : placements)
		{
			const VertexTool &source = placement.mesh->tool;
			for (const auto &element : source.get_elements())
			{
				copy_element(source, element, placement.transform, merged.tool, first, merged.box);
			}
			indices += 2 * static_cast<std::size_t>(append_indices(*placement.mesh, first, indices));
			first += source.get_vertex_count();
		}
		move_to_centre(merged);
		return merged;
	}
}
