/*
 * Shares the caller's memory buffers instead of copying them, so bytes changed later change for
 * the mesh too. The bind methods clear the buffer binding, and the pointer getters supply the real
 * addresses that Mesh passes to OpenGL.
 */
#include "loamwick/mesh/memory_mesh.hpp"

#include "loamwick/gl/gl_binding_state.hpp"

namespace loamwick
{
	MemoryMesh::MemoryMesh(const std::wstring &name, ResourceContext *owner) : Mesh(name, owner)
	{
	}

	MemoryMesh::MemoryMesh(XmlReader &reader, ResourceContext *owner) : Mesh(L"", owner)
	{
		load_xml(reader);
	}

	MemoryMesh::~MemoryMesh()
	{
		// Unloading here still reaches this class's clear_buffers, which a call from ~Mesh would
		// not.
		unload();
	}

	void MemoryMesh::clear_buffers()
	{
		vertex_buffers.clear();
		index_buffer.reset();
	}

	void MemoryMesh::set_vertex_buffers(const std::vector<MemoryBufferSharedPtr> &buffers)
	{
		vertex_buffers = buffers;
	}

	void MemoryMesh::set_index_buffer(const MemoryBufferSharedPtr &buffer)
	{
		index_buffer = buffer;
	}

	void MemoryMesh::bind_vertex_buffer(std::uint32_t)
	{
		GlBindingState::get().bind_array_buffer(0);
	}

	void MemoryMesh::bind_index_buffer()
	{
		GlBindingState::get().bind_element_array_buffer(0);
	}

	const void *MemoryMesh::get_vertex_buffer_pointer(std::uint32_t i) const
	{
		// The index is not checked; it must name a buffer of the data currently set.
		return vertex_buffers[i]->get_data();
	}

	const void *MemoryMesh::get_index_buffer_pointer() const
	{
		return index_buffer != nullptr ? index_buffer->get_data() : nullptr;
	}
}
