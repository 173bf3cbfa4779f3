#pragma once

#include "loamwick/mesh/memory_buffer.hpp"
#include "loamwick/mesh/sub_mesh.hpp"
#include "loamwick/mesh/vertex_tool.hpp"
#include "loamwick/spatial/axis_aligned_box.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace loamwick
{
	class Object;
	class Resource;
	class Scene;

	/// Merges visible objects that share one material and lie in the same 1024-unit grid cell
	/// into single objects whose mesh, "static geometry", holds their triangles in world
	/// coordinates: one draw call and one light set-up instead of many. Each merged object's
	/// triangles stay a part of the one sub-mesh with a box of their own, in the order the
	/// objects were merged, so that a view can leave out the parts it does not see and draw the
	/// others in the same order.
	class StaticInstancing
	{
	public:
		/// Rows 0 to 2 of a row-major 4 × 4 matrix.
		using Transform = std::array<float, 12>;

		/// A mesh as its file holds it.
		struct SourceMesh
		{
			/// The vertices.
			VertexTool tool;
			/// The indices, 16 or 32 bits wide as the vertex count asks.
			MemoryBufferSharedPtr index_buffer;
			/// The index ranges, one material each.
			SubMeshes sub_meshes;

			/// The number of indices of every sub-mesh together.
			std::uint32_t get_index_count() const;
		};

		/// One placed source mesh.
		struct Placement
		{
			/// The mesh placed.
			const SourceMesh *mesh;
			/// Where it is placed.
			Transform transform;
		};

		/// The triangles of one group of placements, ready to become one object.
		struct MergedGeometry
		{
			/// Positions relative to `origin`.
			VertexTool tool;
			/// Unsigned 16-bit indices.
			MemoryBufferSharedPtr index_buffer;
			/// The number of indices.
			std::uint32_t index_count = 0;
			/// Around every position in world coordinates.
			AxisAlignedBox box;
			/// The centre of the box, where the merged object is placed.
			Vec3 origin;
			/// One per source, in order, over its indices, with the box of its positions
			/// relative to `origin`.
			std::vector<SubMeshPart> parts;
		};

		/// What grouping needs to know of one object of a cell.
		struct GroupMember
		{
			/// The object's world box.
			AxisAlignedBox box;
			/// The object's vertices of the material.
			std::uint32_t vertex_count = 0;
		};

		/// The most vertices that 16-bit indices address.
		static constexpr std::uint32_t max_vertices = 65535;

		/// Merges the objects of every shared material cell by cell, hiding and removing the
		/// merged ones; the caller updates the scene afterwards.
		void build(Scene &scene);

		/// Position, normal and texture coordinate 0, all in one buffer.
		static const VertexElements &get_merged_format();
		/// The sources' triangles in one vertex and index buffer, positions and normals moved
		/// into world space and then placed around the centre of their box: a mesh's box always
		/// holds its own origin, so world coordinates would stretch it to the world's origin.
		/// Together the sources must stay within `max_vertices`.
		static MergedGeometry merge(const std::vector<Placement> &placements);
		/// Indices of the members, in ascending order within each group, of groups that fit into
		/// `max_vertices`. Members within the limit together stay one group. Otherwise the members
		/// are halved again and again by a plane across the longest extent of their box centres, so
		/// that each merged object covers a compact part of the cell that the view can cull; a
		/// plane never separates equal centres, as objects on one tile row would otherwise end up
		/// in groups whose boxes overlap.
		static std::vector<std::vector<std::size_t>> group_members(
			const std::vector<GroupMember> &members);

	private:
		/// Mesh files as read, by file name.
		using SourceCache = std::unordered_map<std::wstring, std::unique_ptr<SourceMesh>>;

		/// The line each shared material ends with.
		static void log_merged_count(std::size_t merged);
		/// The object's mesh as its file holds it, read on first demand.
		static const SourceMesh &read_source(const Scene &scene, const Object &object,
			SourceCache &cache);
		/// Visible objects all of whose sub-meshes use the material.
		static std::vector<std::shared_ptr<Object>> find_candidates(const Scene &scene,
			const Resource &material);
		/// Merges the objects of one cell; returns how many were merged.
		static std::size_t merge_cell(Scene &scene, const std::wstring &material_name,
			const std::vector<std::shared_ptr<Object>> &cell, SourceCache &cache);
		/// Hides and removes the objects and adds the one that replaces them.
		static void add_merged_object(Scene &scene, const std::wstring &material_name,
			const MergedGeometry &geometry, const std::vector<std::shared_ptr<Object>> &objects);
	};
}
