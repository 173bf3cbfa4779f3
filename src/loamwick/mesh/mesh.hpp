#pragma once

#include "loamwick/gl/gl_binding_state.hpp"
#include "loamwick/mesh/memory_buffer.hpp"
#include "loamwick/mesh/sub_mesh.hpp"
#include "loamwick/mesh/vertex_tool.hpp"
#include "loamwick/resource/resource.hpp"
#include "loamwick/spatial/axis_aligned_box.hpp"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace loamwick
{
	/// Indexed triangle geometry: a vertex format, its vertex buffers, one index buffer and the
	/// sub-meshes drawn from it. Loaded from its mesh file, or handed finished data by code that
	/// builds geometry (then it cannot be loaded again once unloaded). Where the buffers live is
	/// the derived class's business.
	class Mesh : public Resource
	{
	public:
		/// An empty mesh of this name that will load its mesh file.
		Mesh(const std::wstring &name, ResourceContext *owner);
		~Mesh() override;

		std::wstring get_type_name() const override { return L"mesh"; }
		std::uint32_t get_memory_size() const override { return memory_size; }

		/// Unloads, marks the mesh loaded and not reloadable, and installs the data.
		void set_data(const std::vector<MemoryBufferSharedPtr> &vertex_buffers,
			const VertexTool &tool, std::uint32_t vertex_count,
			const MemoryBufferSharedPtr &index_buffer, const SubMeshes &sub_meshes);
		/// The same with the tool's buffers and vertex count.
		void set_data(const VertexTool &tool, const MemoryBufferSharedPtr &index_buffer,
			const SubMeshes &sub_meshes);

		/// Uses the mesh (loading it when needed) and sets up its vertex arrays and index buffer,
		/// in place of whatever arrays were set up before.
		void bind_mesh();
		/// Disables what `bind_mesh` enabled and releases the buffers, if this mesh's arrays are
		/// the ones set up.
		void unbind_mesh();
		/// Its vertex arrays and index buffer are set up for drawing: until another mesh is bound
		/// or this one is unbound, unloaded or destroyed.
		bool is_bound() const;
		/// One draw call of sub-mesh i of the bound mesh.
		void draw_sub_mesh(std::size_t i);
		/// Every sub-mesh in order, with `use_material(i)` before and `unuse_material(i)` after
		/// its draw call.
		template <typename Use, typename Unuse>
		void draw_mesh(Use &&use_material, Unuse &&unuse_material)
		{
			for (std::size_t i = 0; i < sub_meshes.size(); ++i)
			{
				use_material(i);
				draw_sub_mesh(i);
				unuse_material(i);
			}
		}

		/// GL_UNSIGNED_SHORT up to 65535 vertices, GL_UNSIGNED_INT above.
		std::uint32_t get_index_type() const;
		/// Bytes of one index.
		std::uint32_t get_index_bytes() const { return get_index_size(vertex_count); }

		/// The vertex format, the vertex count and one line per sub-mesh.
		void print(std::wostream &stream) const;

		/// The vertex format.
		const VertexElements &get_elements() const { return elements; }
		/// Bytes per vertex in each vertex buffer.
		const std::vector<std::uint32_t> &get_strides() const { return strides; }
		/// The index ranges drawn with one material each.
		const SubMeshes &get_sub_meshes() const { return sub_meshes; }
		/// The box around every vertex, in mesh coordinates.
		const AxisAlignedBox &get_bounding_box() const { return bounding_box; }
		/// The number of vertices.
		std::uint32_t get_vertex_count() const { return vertex_count; }
		/// The mesh file it loads from.
		const std::wstring &get_file_name() const { return file_name; }
		/// A new file means new contents: the mesh is unloaded first.
		void set_file_name(const std::wstring &value);

		/// Drops the vertex and index buffers.
		virtual void clear_buffers() = 0;
		/// Takes the vertex buffers, one per buffer index of the format.
		virtual void set_vertex_buffers(const std::vector<MemoryBufferSharedPtr> &buffers) = 0;
		/// Takes the index buffer.
		virtual void set_index_buffer(const MemoryBufferSharedPtr &buffer) = 0;
		/// Makes vertex buffer i the source of the arrays set up next.
		virtual void bind_vertex_buffer(std::uint32_t i) = 0;
		/// Client memory, or null for offsets into the bound buffer object.
		virtual const void *get_vertex_buffer_pointer(std::uint32_t i) const = 0;
		/// Makes the index buffer current for drawing.
		virtual void bind_index_buffer() = 0;
		/// Client memory of the indices, or null for offsets into the bound buffer object.
		virtual const void *get_index_buffer_pointer() const = 0;
		/// Releases the buffer objects bound for drawing.
		virtual void unbind_buffers() = 0;

	protected:
		void do_load() override;
		void do_unload() override;
		void do_use() override {}
		void do_save_to_xml(XmlWriter &writer) const override;
		void do_load_from_xml(XmlReader &reader) override;

		/// Unloads and marks the mesh as holding data that cannot be read again.
		void begin_set_data();
		/// Format, vertex count, sub-meshes and the box around them and the origin.
		void install_layout(const VertexTool &tool, std::uint32_t vertex_count,
			const SubMeshes &sub_meshes, std::uint64_t memory_size);

	private:
		void install_data(const std::vector<MemoryBufferSharedPtr> &vertex_buffers,
			const VertexTool &tool, std::uint32_t vertex_count,
			const MemoryBufferSharedPtr &index_buffer, const SubMeshes &sub_meshes);

		VertexElements elements;
		std::vector<std::uint32_t> strides;
		SubMeshes sub_meshes;
		AxisAlignedBox bounding_box;
		std::wstring file_name;
		std::uint32_t vertex_count = 0;
		std::uint32_t memory_size = 0;
		/// Who this mesh is to the OpenGL binding state: unlike an address, never reused.
		const std::uint64_t binding_id = GlBindingState::create_owner_id();
	};

	using MeshSharedPtr = std::shared_ptr<Mesh>;
}
