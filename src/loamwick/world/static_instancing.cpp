/*
 * Replaces nearby objects that share a material with single objects holding all their triangles.
 * For each shared material, build picks candidates from the scene, has a StaticInstancingGrid sort
 * them into cells by bounding box, and hands each cell of two or more to merge_cell. That step
 * reads the mesh files through a cache that lives for one build, splits the cell into groups small
 * enough for 16-bit indices, and bakes each group into one vertex and index buffer. A group's
 * geometry is complete before its source objects leave the scene and the merged one enters it.
 */
#include "loamwick/world/static_instancing.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/mesh/hardware_mesh.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/mesh/q3d_loader.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/shader/material.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/world/static_instancing_grid.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

namespace loamwick
{
	namespace
	{
		using S = VertexElementSemanticType;

		// Uses only the 3 × 3 part of the matrix. Slots 3, 7 and 11 hold the translation, which
		// directions such as normals must not receive. Any scale in the matrix stays in the
		// result, so copy_element normalizes directions again afterwards.
		Vec3 apply_rotation(const StaticInstancing::Transform &t, const Vec3 &v)
		{
			return {t[0] * v.x + t[1] * v.y + t[2] * v.z, t[4] * v.x + t[5] * v.y + t[6] * v.z,
				t[8] * v.x + t[9] * v.y + t[10] * v.z};
		}

		Vec3 transform_point(const StaticInstancing::Transform &t, const Vec3 &p)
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
			// The merged format decides what survives: a source element whose semantic it lacks,
			// such as a tangent, is dropped here.
			const VertexElement *target = merged.find_element(element.semantic);
			if (target == nullptr)
			{
				return;
			}
			for (std::uint32_t i = 0; i < source.get_vertex_count(); ++i)
			{
				// The value passes through a Vec4, so a source may store the element in another
				// type than the merged format does; set_value writes it in the target's type.
				Vec4 value =
					VertexTool::get_value(element.type, element.normalized, source.get_address(element, i));
				if (element.semantic == S::position)
				{
					// Only positions grow the box, each as a box of zero size. A source without a
					// position element leaves the box empty, which merge tests for later.
					const Vec3 p = transform_point(transform, xyz(value));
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
			// Needs the complete box, so it runs after every source is copied. The box itself
			// stays in world coordinates, and its users subtract the origin. With x from 1000 to
			// 1200 the origin's x is 1100 and the stored positions run from -100 to 100.
			merged.origin = merged.box.get_center();
			for (std::uint32_t i = 0; i < merged.tool.get_vertex_count(); ++i)
			{
				auto *address = merged.tool.get_address(*position, i);
				const Vec4 p = VertexTool::get_value(position->type, position->normalized, address);
				VertexTool::set_value(position->type, position->normalized,
					Vec4(xyz(p) - merged.origin, 1.0f), address);
			}
		}

		using Group = std::vector<std::size_t>;

		// Summed in 64 bits, so that many 32-bit counts cannot wrap around and slip under
		// max_vertices in group_members.
		std::uint64_t count_vertices(const std::vector<StaticInstancing::GroupMember> &members,
			const Group &group)
		{
			std::uint64_t count = 0;
			for (const std::size_t k : group)
			{
				count += members[k].vertex_count;
			}
			return count;
		}

		/// Where to cut the members sorted along an axis so that the first part holds nearest
		/// half of the vertices, never between equal centres; 0 when there is no such cut. An
		/// axis of 3 allows any cut.
		std::size_t find_cut(const std::vector<StaticInstancing::GroupMember> &members,
			const Group &sorted, int axis)
		{
			// A cut of k puts the first k sorted members into the lower part. Counts of 10, 30 and
			// 20 total 60: k = 1 gives a distance of |20 - 60| = 40, k = 2 gives |80 - 60| = 20,
			// so the cut is 2.
			const std::uint64_t total = count_vertices(members, sorted);
			std::size_t cut = 0;
			std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
			std::uint64_t prefix = 0;
			for (std::size_t k = 1; k < sorted.size(); ++k)
			{
				prefix += members[sorted[k - 1]].vertex_count;
				// Neighbours with equal centres offer no cut between them, but the vertices of the
				// first are already in the prefix, so a later cut still weighs correctly.
				if (axis < 3
					&& !(members[sorted[k - 1]].box.get_center()[axis]
						< members[sorted[k]].box.get_center()[axis]))
				{
					continue;
				}
				// Doubling the prefix avoids halving an odd total, and choosing the larger operand
				// first keeps the unsigned subtraction from wrapping. The strict comparison below
				// keeps the earlier cut on a tie.
				const std::uint64_t twice = 2 * prefix;
				const std::uint64_t distance = twice > total ? twice - total : total - twice;
				if (distance < best)
				{
					best = distance;
					cut = k;
				}
			}
			return cut;
		}

		/// Axes 0 to 2 by the extent of the members' centres, the longest first, then 3 (any cut).
		std::array<int, 4> split_axes(const std::vector<StaticInstancing::GroupMember> &members,
			const Group &group)
		{
			AxisAlignedBox centres = StaticInstancingGrid::empty_box();
			for (const std::size_t k : group)
			{
				const Vec3 centre = members[k].box.get_center();
				centres.merge({centre, centre});
			}
			const Vec3 extent = centres.max - centres.min;
			std::array<int, 4> axes{0, 1, 2, 3};
			// The sort leaves out the 3, so the fallback stays last. Being stable, it keeps x
			// before y before z on equal extents: extents of 50, 300 and 300 give the order 1, 2,
			// 0, 3.
			std::stable_sort(axes.begin(), axes.begin() + 3,
				[&](int a, int b) { return extent[a] > extent[b]; });
			return axes;
		}

		/// Two non-empty parts of a group of at least two members, each in ascending order.
		std::pair<Group, Group> halve(const std::vector<StaticInstancing::GroupMember> &members,
			const Group &group)
		{
			for (const int axis : split_axes(members, group))
			{
				// For axis 3 the copy keeps its incoming order and find_cut accepts every
				// position, so members whose centres all coincide are still divided. With two or
				// more members that last round always finds a cut.
				Group sorted = group;
				if (axis < 3)
				{
					const auto centre = [&](std::size_t k) {
						return members[k].box.get_center()[axis];
					};
					std::stable_sort(sorted.begin(), sorted.end(),
						[&](std::size_t a, std::size_t b) { return centre(a) < centre(b); });
				}
				const std::size_t cut = find_cut(members, sorted, axis);
				if (cut == 0)
				{
					continue;
				}
				Group lower(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(cut));
				Group upper(sorted.begin() + static_cast<std::ptrdiff_t>(cut), sorted.end());
				// The parts go back to index order, since the order along the axis only served to
				// find the cut and group_members promises ascending indices.
				std::sort(lower.begin(), lower.end());
				std::sort(upper.begin(), upper.end());
				return {std::move(lower), std::move(upper)};
			}
			throw internal_error(
				format_message(L"Can`t split a group of %1% objects.", group.size()));
		}

		// Packs the ranges of all sub-meshes back to back, whatever their offsets in the source,
		// and returns how many indices it wrote. It reads 16-bit indices only, which is why merge
		// turns away meshes with wider ones first.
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
					// Shifts the index to where this source's vertices start: with first = 100,
					// index 5 becomes 105. The sum fits 16 bits because merge limits the total to
					// max_vertices, making 65534 the highest vertex index.
					index = static_cast<std::uint16_t>(first + index);
					std::memcpy(out + 2 * static_cast<std::size_t>(written++), &index, 2);
				}
			}
			return written;
		}
	}

	void StaticInstancing::log_merged_count(std::size_t merged)
	{
		log_info(LogCategoryType::mesh, format_message(L"Static instancing %1% meshs.", merged));
	}

	void StaticInstancing::build(Scene &scene)
	{
		std::vector<ResourceManager::ResourcePtr> shared_materials;
		scene.get_resources().get_material_manager()->get_used_resources(shared_materials, 1);
		// Taken once, before anything merges, so the grid lines are the same for every material.
		AxisAlignedBox world = StaticInstancingGrid::empty_box();
		for (const auto &entry : scene.get_objects())
		{
			world.merge(entry.second->get_bounding_box());
		}
		StaticInstancingGrid grid(world);
		if (!grid.is_usable())
		{
			if (!scene.get_objects().empty())
			{
				log_warning(LogCategoryType::mesh,
					format_message(L"Can`t use static instancing in a world of %1%.", world));
			}
			// Nothing merges, which every shared material still reports.
			for (std::size_t i = 0; i < shared_materials.size(); ++i)
			{
				log_merged_count(0);
			}
			return;
		}
		// Each mesh file is read once per run, however many objects use it.
		SourceCache cache;
		for (const auto &material : shared_materials)
		{
			grid.reset();
			// Searched afresh for each material, because earlier rounds have changed the scene.
			// The list shares ownership of its objects, so merge_cell can add and remove scene
			// objects without disturbing the loops here.
			const std::vector<ObjectSharedPtr> candidates = find_candidates(scene, *material);
			std::vector<AxisAlignedBox> boxes;
			boxes.reserve(candidates.size());
			for (const auto &object : candidates)
			{
				boxes.push_back(object->get_bounding_box());
			}
			// The grid knows boxes only by their position in this list. boxes[k] must therefore
			// belong to candidates[k], or the cells below would collect the wrong objects.
			grid.distribute(boxes);
			std::size_t merged = 0;
			for (const auto &entry : grid.get_cells())
			{
				const auto &members = entry.second.members;
				if (members.size() < 2)
				{
					continue;
				}
				std::vector<ObjectSharedPtr> cell;
				cell.reserve(members.size());
				for (const std::size_t k : members)
				{
					cell.push_back(candidates[k]);
				}
				merged += merge_cell(scene, material->get_name(), cell, cache);
			}
			log_merged_count(merged);
		}
	}

	std::vector<ObjectSharedPtr> StaticInstancing::find_candidates(const Scene &scene,
		const Resource &material)
	{
		std::vector<ObjectSharedPtr> candidates;
		for (const auto &entry : scene.get_objects())
		{
			const ObjectSharedPtr &object = entry.second;
			if (!object->is_visible())
			{
				continue;
			}
			const auto &buffers = object->get_light_buffers();
			// One sub-mesh with another material rules the object out, since the merged object has
			// a single material. An object without light buffers passes, as all_of holds for an
			// empty list; merge_cell then skips it if it has no mesh.
			const bool only_this = std::all_of(buffers.begin(), buffers.end(), [&](const auto &buffer) {
				return static_cast<const Resource *>(buffer->get_material().get()) == &material;
			});
			if (only_this)
			{
				candidates.push_back(object);
			}
		}
		return candidates;
	}

	const StaticInstancing::SourceMesh &StaticInstancing::read_source(const Scene &scene,
		const Object &object, SourceCache &cache)
	{
		const auto &mesh = *object.get_mesh();
		if (mesh.get_file_name().empty())
		{
			throw invalid_parameter(format_message(L"Can`t merge object %1% into static geometry, "
												   L"because its mesh '%2%' has no mesh file.",
										object.get_id(), mesh.get_name()));
		}
		// Creates an empty slot on first use. The slot is filled only after a complete load, so if
		// the loader throws it stays null and a later call reads the file again. The returned
		// reference stays valid as long as the cache, because each mesh sits in its own
		// allocation.
		auto &source = cache[mesh.get_file_name()];
		if (source == nullptr)
		{
			auto loaded = std::make_unique<SourceMesh>();
			Q3dLoader loader(scene.get_resources().get_file_system().get_data_source(mesh.get_file_name()));
			loader.load(loaded->tool, loaded->index_buffer, loaded->sub_meshes);
			source = std::move(loaded);
		}
		return *source;
	}

	std::size_t StaticInstancing::merge_cell(Scene &scene, const std::wstring &material_name,
		const std::vector<ObjectSharedPtr> &cell, SourceCache &cache)
	{
		// Every file is read before anything changes, so a failed read leaves the cell as it was.
		std::vector<ObjectSharedPtr> objects;
		std::vector<const SourceMesh *> sources;
		for (const auto &object : cell)
		{
			const auto &mesh = object->get_mesh();
			// Rules out large meshes by the scene's count before reading a file. The file's own
			// count is checked again below, as its vertices are the ones merged. Skipped objects
			// stay in the scene unchanged.
			if (mesh == nullptr || uses_32_bit_indices(mesh->get_vertex_count()))
			{
				continue;
			}
			const SourceMesh &source = read_source(scene, *object, cache);
			if (uses_32_bit_indices(source.tool.get_vertex_count()))
			{
				continue;
			}
			objects.push_back(object);
			sources.push_back(&source);
		}

		std::vector<GroupMember> members;
		members.reserve(objects.size());
		for (std::size_t k = 0; k < objects.size(); ++k)
		{
			// members, objects and sources run in parallel, so an index from group_members is
			// valid in all three.
			members.push_back({objects[k]->get_bounding_box(), sources[k]->tool.get_vertex_count()});
		}
		// A group of one stays as it is.
		std::size_t merged = 0;
		for (const auto &group : group_members(members))
		{
			if (group.size() < 2)
			{
				continue;
			}
			std::vector<Placement> placements;
			std::vector<ObjectSharedPtr> grouped;
			for (const std::size_t k : group)
			{
				placements.push_back({sources[k], objects[k]->get_transform()});
				grouped.push_back(objects[k]);
			}
			// merge finishes before add_merged_object is entered, so if it throws, this group's
			// objects are still in the scene; groups handled earlier stay replaced.
			add_merged_object(scene, material_name, merge(placements), grouped);
			merged += group.size();
		}
		return merged;
	}

	std::vector<std::vector<std::size_t>> StaticInstancing::group_members(
		const std::vector<GroupMember> &members)
	{
		std::vector<Group> groups;
		if (members.empty())
		{
			return groups;
		}
		Group all(members.size());
		std::iota(all.begin(), all.end(), std::size_t{0});
		// Halves still to look at, the last pushed first: the lower half before the upper.
		std::vector<Group> pending{std::move(all)};
		while (!pending.empty())
		{
			Group group = std::move(pending.back());
			pending.pop_back();
			// Ends the splitting of a group that fits or cannot be divided. Both halves are
			// non-empty, so the loop terminates. Counts of 40000, 20000 and 30000 in a row along x
			// total 90000, which is too many; the cut nearest half leaves {0} and {1, 2}, the
			// latter with 50000.
			if (count_vertices(members, group) <= max_vertices || group.size() < 2)
			{
				groups.push_back(std::move(group));
				continue;
			}
			auto [lower, upper] = halve(members, group);
			pending.push_back(std::move(upper));
			pending.push_back(std::move(lower));
		}
		return groups;
	}

	void StaticInstancing::add_merged_object(Scene &scene, const std::wstring &material_name,
		const MergedGeometry &geometry, const std::vector<ObjectSharedPtr> &objects)
	{
		ResourceContext &resources = scene.get_resources();
		std::shared_ptr<Mesh> mesh;
		if (resources.get_quality_settings().is_extension_allowed(
				OpenglExtensionType::arb_vertex_buffer_object))
		{
			mesh = std::make_shared<HardwareMesh>(L"static geometry", &resources);
		}
		else
		{
			mesh = std::make_shared<MemoryMesh>(L"static geometry", &resources);
		}
		const Vec3 &o = geometry.origin;
		SubMesh sub_mesh;
		// The vertices are stored around the origin while the box is in world coordinates, so it
		// has to be shifted to match them.
		sub_mesh.bounding_box = {geometry.box.min - o, geometry.box.max - o};
		sub_mesh.count = geometry.index_count;
		sub_mesh.max_index = geometry.tool.get_vertex_count() - 1;
		sub_mesh.parts = geometry.parts;
		mesh->set_data(geometry.tool, geometry.index_buffer, {sub_mesh});

		for (const auto &object : objects)
		{
			object->set_visible(false);
			scene.remove_object(object);
		}
		// No rotation, only the origin as translation, which undoes move_to_centre: a vertex
		// stored at x = -100 with an origin of 1100 appears at 1000 again.
		const Object::Transform transform{1, 0, 0, o.x, 0, 1, 0, o.y, 0, 0, 1, o.z};
		scene.add_object(mesh, transform, {material_name})->set_visible(true);
	}

	std::uint32_t StaticInstancing::SourceMesh::get_index_count() const
	{
		// Has to count exactly what append_indices writes, because merge sizes the index buffer
		// from it.
		std::uint32_t count = 0;
		for (const auto &sub_mesh : sub_meshes)
		{
			count += sub_mesh.count;
		}
		return count;
	}

	const VertexElements &StaticInstancing::get_merged_format()
	{
		// Built on the first call and shared from then on, so the returned reference stays valid.
		// Adding an element here makes copy_element carry it over from sources that have it.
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
										 placement.mesh->tool.get_vertex_count()));
			}
			vertex_count += placement.mesh->tool.get_vertex_count();
			index_count += placement.mesh->get_index_count();
		}
		// Small meshes can still exceed the limit together: two of 40000 vertices pass the check
		// above and fail here with 80000.
		if (vertex_count > max_vertices)
		{
			throw internal_error(format_message(L"Can`t merge %1% vertices into static geometry with "
												L"16-bit indices.",
									 vertex_count));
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
		// Running starts of the current source's vertices and indices. After a source of 4
		// vertices and 6 indices, the next has first = 4 and a part offset of 6, and its index 2
		// is written as 6.
		std::uint32_t first = 0;
		std::uint32_t written = 0;
		std::vector<AxisAlignedBox> boxes;
		boxes.reserve(placements.size());
		for (const auto &placement : placements)
		{
			const VertexTool &source = placement.mesh->tool;
			AxisAlignedBox box = StaticInstancingGrid::empty_box();
			for (const auto &element : source.get_elements())
			{
				copy_element(source, element, placement.transform, merged.tool, first, box);
			}
			SubMeshPart part;
			part.offset = written;
			part.count = append_indices(*placement.mesh, first, indices);
			indices += 2 * static_cast<std::size_t>(part.count);
			written += part.count;
			// Advances only after both the vertices and the indices of this source have used the
			// old value.
			first += source.get_vertex_count();
			merged.box.merge(box);
			boxes.push_back(box);
			merged.parts.push_back(part);
		}
		// Sets the origin that the part boxes below are made relative to, so it must come before
		// that loop.
		move_to_centre(merged);
		for (std::size_t i = 0; i < merged.parts.size(); ++i)
		{
			// A source without positions has no box of its own and takes the whole one.
			const AxisAlignedBox &box = boxes[i].is_valid() ? boxes[i] : merged.box;
			const Vec3 &o = merged.origin;
			merged.parts[i].bounding_box = {box.min - o, box.max - o};
		}
		return merged;
	}
}
