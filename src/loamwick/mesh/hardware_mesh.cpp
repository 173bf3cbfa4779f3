/*
 * Keeps a mesh's vertex and index data in OpenGL buffer objects. Data arrives as memory buffers,
 * which the base class hands to the setters for upload, or as finished buffer objects through
 * set_data. The pointer getters return null, so the addresses that Mesh computes become plain byte
 * offsets into the bound buffer.
 */
#include "loamwick/mesh/hardware_mesh.hpp"

#include "loamwick/gl/gl_binding_state.hpp"
#include "loamwick/gl/opengl.hpp"

namespace loamwick
{
	HardwareMesh::HardwareMesh(const std::wstring &name, ResourceContext *owner)
		: Mesh(name, owner)
	{
	}

	HardwareMesh::HardwareMesh(XmlReader &reader, ResourceContext *owner) : Mesh(L"", owner)
	{
		load_xml(reader);
	}

	HardwareMesh::~HardwareMesh()
	{
		// Done here because, once ~Mesh runs, virtual calls no longer reach this class's
		// clear_buffers.
		unload();
	}

	void HardwareMesh::set_data(const std::vector<HardwareBufferSharedPtr> &buffers,
		const VertexTool &tool, std::uint32_t count, const HardwareBufferSharedPtr &index,
		const SubMeshes &meshes)
	{
		begin_set_data();
		// Summed in 64 bits, since several 32-bit sizes can exceed 32 bits together;
		// install_layout caps the total.
		std::uint64_t bytes = index != nullptr ? index->get_size() : 0;
		for (const auto &buffer : buffers)
		{
			bytes += buffer->get_size();
		}
		vertex_buffers = buffers;
		index_buffer = index;
		install_layout(tool, count, meshes, bytes);
		set_loaded(true);
	}

	void HardwareMesh::clear_buffers()
	{
		vertex_buffers.clear();
		index_buffer.reset();
	}

	void HardwareMesh::set_vertex_buffers(const std::vector<MemoryBufferSharedPtr> &buffers)
	{
		vertex_buffers.clear();
		for (const auto &buffer : buffers)
		{
			vertex_buffers.push_back(HardwareBuffer::upload(GL_ARRAY_BUFFER, *buffer));
		}
	}

	void HardwareMesh::set_index_buffer(const MemoryBufferSharedPtr &buffer)
	{
		index_buffer = HardwareBuffer::upload(GL_ELEMENT_ARRAY_BUFFER, *buffer);
	}

	void HardwareMesh::bind_vertex_buffer(std::uint32_t i)
	{
		GlBindingState::get().bind_array_buffer(vertex_buffers[i]->get_id());
	}

	void HardwareMesh::bind_index_buffer()
	{
		GlBindingState::get().bind_element_array_buffer(index_buffer->get_id());
	}

	void HardwareMesh::unbind_buffers()
	{
		auto &state = GlBindingState::get();
		// While a buffer object stays bound, later client-memory pointers would be taken as
		// offsets into it.
		state.bind_array_buffer(0);
		state.bind_element_array_buffer(0);
	}
}
