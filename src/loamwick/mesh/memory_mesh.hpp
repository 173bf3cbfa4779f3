#pragma once

#include "loamwick/mesh/mesh.hpp"

namespace loamwick
{
	/// A mesh whose buffers stay in client memory: drawn from vertex arrays, with no buffer object
	/// bound, so that its pointers are not taken for offsets.
	class MemoryMesh : public Mesh
	{
	public:
		/// An empty mesh of this name whose buffers stay in client memory.
		MemoryMesh(const std::wstring &name, ResourceContext *owner);
		/// Reads the "mesh" element.
		MemoryMesh(XmlReader &reader, ResourceContext *owner);
		~MemoryMesh() override;

		void clear_buffers() override;
		void set_vertex_buffers(const std::vector<MemoryBufferSharedPtr> &buffers) override;
		void set_index_buffer(const MemoryBufferSharedPtr &buffer) override;
		void bind_vertex_buffer(std::uint32_t) override;
		const void *get_vertex_buffer_pointer(std::uint32_t i) const override;
		void bind_index_buffer() override;
		const void *get_index_buffer_pointer() const override;
		void unbind_buffers() override {}

		/// One buffer per buffer index, while loaded.
		const std::vector<MemoryBufferSharedPtr> &get_vertex_buffers() const { return vertex_buffers; }
		/// The index buffer, while loaded.
		const MemoryBufferSharedPtr &get_index_buffer() const { return index_buffer; }

	private:
		std::vector<MemoryBufferSharedPtr> vertex_buffers;
		MemoryBufferSharedPtr index_buffer;
	};
}
