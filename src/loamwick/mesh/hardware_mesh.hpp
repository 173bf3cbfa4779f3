#pragma once

#include "loamwick/mesh/hardware_buffer.hpp"
#include "loamwick/mesh/mesh.hpp"

namespace loamwick
{
	/// A mesh whose buffers are uploaded into OpenGL buffer objects.
	class HardwareMesh : public Mesh
	{
	public:
		/// An empty mesh of this name whose buffers will be buffer objects.
		HardwareMesh(const std::wstring &name, ResourceContext *owner);
		/// Reads the "mesh" element.
		HardwareMesh(XmlReader &reader, ResourceContext *owner);
		~HardwareMesh() override;

		using Mesh::set_data;
		/// Buffer objects that already hold the data are kept as they are.
		void set_data(const std::vector<HardwareBufferSharedPtr> &vertex_buffers,
			const VertexTool &tool, std::uint32_t vertex_count,
			const HardwareBufferSharedPtr &index_buffer, const SubMeshes &sub_meshes);

		void clear_buffers() override;
		void set_vertex_buffers(const std::vector<MemoryBufferSharedPtr> &buffers) override;
		void set_index_buffer(const MemoryBufferSharedPtr &buffer) override;
		void bind_vertex_buffer(std::uint32_t i) override;
		const void *get_vertex_buffer_pointer(std::uint32_t) const override { return nullptr; }
		void bind_index_buffer() override;
		const void *get_index_buffer_pointer() const override { return nullptr; }
		void unbind_buffers() override;

		/// One buffer object per buffer index, while loaded.
		const std::vector<HardwareBufferSharedPtr> &get_vertex_buffers() const
		{
			return vertex_buffers;
		}
		/// The index buffer object, while loaded.
		const HardwareBufferSharedPtr &get_index_buffer() const { return index_buffer; }

	private:
		std::vector<HardwareBufferSharedPtr> vertex_buffers;
		HardwareBufferSharedPtr index_buffer;
	};
}
