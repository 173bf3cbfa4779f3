/*
 * Holds the vertex layout, the sub-meshes and the drawing code for meshes whose buffers live in a
 * derived class. Data comes from a file through do_load or from the caller through set_data; both
 * lead to install_data, which hands the buffers to virtual setters and lets install_layout record
 * the rest. To draw, bind_mesh points the vertex arrays at the buffers, then draw_sub_mesh issues
 * the triangles. binding_id tells GlBindingState whose arrays are in effect, so that unloading can
 * release them.
 */
#include "loamwick/mesh/mesh.hpp"

#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/gl/gl_binding_state.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/mesh/q3d_loader.hpp"
#include "loamwick/resource/resource_context.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace loamwick
{
	namespace
	{
		using S = VertexElementSemanticType;

		using ClientArray = GlBindingState::ClientArray;

		/// Nothing for the semantics without a conventional array of their own.
		void bind_conventional_array(const VertexElement &e, GLsizei stride, const void *pointer)
		{
			auto &state = GlBindingState::get();
			switch (e.semantic)
			{
			case S::position:
				glVertexPointer(e.count, e.gl_type, stride, pointer);
				state.enable(ClientArray::vertex);
				return;
			case S::normal:
				// No count is passed, because a normal has three components by definition in
				// OpenGL.
				glNormalPointer(e.gl_type, stride, pointer);
				state.enable(ClientArray::normal);
				return;
			case S::color:
				glColorPointer(e.count, e.gl_type, stride, pointer);
				state.enable(ClientArray::color);
				return;
			case S::secondary_color:
				// The array takes three components; a fourth (alpha) has no place in it.
				gl::glSecondaryColorPointer(std::min(e.count, 3), e.gl_type, stride, pointer);
				state.enable(ClientArray::secondary_color);
				return;
			case S::texture_coordinate_0:
				// glTexCoordPointer acts on the active client texture unit, so the unit has to be
				// selected first.
				gl::glClientActiveTexture(GL_TEXTURE0);
				glTexCoordPointer(e.count, e.gl_type, stride, pointer);
				state.enable(ClientArray::texture_coordinate_0);
				return;
			case S::texture_coordinate_1:
				gl::glClientActiveTexture(GL_TEXTURE1);
				glTexCoordPointer(e.count, e.gl_type, stride, pointer);
				state.enable(ClientArray::texture_coordinate_1);
				return;
			default:
				return;
			}
		}

		void bind_generic_attribute(const VertexElement &e, GLsizei stride, const void *pointer)
		{
			// With normalized set, integers are scaled to the unit range: an unsigned byte of 255
			// reaches the shader as 1.0 instead of 255.0.
			gl::glVertexAttribPointer(e.location, e.count, e.gl_type, e.normalized ? GL_TRUE : GL_FALSE,
				stride, pointer);
			GlBindingState::get().enable_attribute(static_cast<std::uint32_t>(e.location));
		}

		std::uint32_t to_memory_size(std::uint64_t bytes)
		{
			// Caps instead of wrapping: 5,000,000,000 bytes are recorded as 4,294,967,295, where a
			// bare cast would give 705,032,704.
			return static_cast<std::uint32_t>(
				std::min<std::uint64_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
		}
	}

	Mesh::Mesh(const std::wstring &name, ResourceContext *owner) : Resource(name, owner)
	{
	}

	Mesh::~Mesh()
	{
		// A derived mesh has unloaded already; this covers one that did not.
		GlBindingState::get().release_vertex_arrays_of(binding_id);
	}

	void Mesh::set_file_name(const std::wstring &value)
	{
		// Unloading comes first, so that data of the old file does not remain under the new name.
		unload();
		file_name = value;
	}

	void Mesh::set_data(const std::vector<MemoryBufferSharedPtr> &vertex_buffers,
		const VertexTool &tool, std::uint32_t vertex_count,
		const MemoryBufferSharedPtr &index_buffer, const SubMeshes &sub_meshes)
	{
		begin_set_data();
		install_data(vertex_buffers, tool, vertex_count, index_buffer, sub_meshes);
		set_loaded(true);
	}

	void Mesh::set_data(const VertexTool &tool, const MemoryBufferSharedPtr &index_buffer,
		const SubMeshes &sub_meshes)
	{
		set_data(tool.get_buffers(), tool, tool.get_vertex_count(), index_buffer, sub_meshes);
	}

	void Mesh::begin_set_data()
	{
		unload();
		// The coming data is the caller's, and do_load could not recreate it from the file.
		set_reloadable(false);
	}

	void Mesh::install_data(const std::vector<MemoryBufferSharedPtr> &vertex_buffers,
		const VertexTool &tool, std::uint32_t count, const MemoryBufferSharedPtr &index_buffer,
		const SubMeshes &meshes)
	{
		std::uint64_t bytes = index_buffer != nullptr ? index_buffer->get_size() : 0;
		for (const auto &buffer : vertex_buffers)
		{
			bytes += buffer->get_size();
		}
		// What happens to the bytes depends on the derived class: HardwareMesh uploads them,
		// MemoryMesh keeps the shared pointers.
		set_vertex_buffers(vertex_buffers);
		set_index_buffer(index_buffer);
		install_layout(tool, count, meshes, bytes);
	}

	void Mesh::install_layout(const VertexTool &tool, std::uint32_t count,
		const SubMeshes &meshes, std::uint64_t bytes)
	{
		memory_size = to_memory_size(bytes);
		elements = tool.get_elements();
		// Indexed by buffer number, which is how bind_mesh looks up the stride of an element.
		strides = loamwick::get_strides(elements);
		vertex_count = count;
		sub_meshes = meshes;
		// Starts from a fresh box, since merging into the previous one would keep the extent of
		// earlier data.
		bounding_box = AxisAlignedBox();
		for (const auto &sub_mesh : sub_meshes)
		{
			bounding_box.merge(sub_mesh.bounding_box);
		}
	}

	void Mesh::do_load()
	{
		VertexTool tool;
		MemoryBufferSharedPtr index_buffer;
		SubMeshes loaded_sub_meshes;
		Q3dLoader loader(get_owner()->get_file_system().get_data_source(file_name));
		loader.load(tool, index_buffer, loaded_sub_meshes);
		// Calls install_data directly, because set_data would unload and mark the mesh as not
		// reloadable.
		install_data(tool.get_buffers(), tool, tool.get_vertex_count(), index_buffer,
			loaded_sub_meshes);
	}

	void Mesh::do_unload()
	{
		// The arrays point into the buffers that go now.
		GlBindingState::get().release_vertex_arrays_of(binding_id);
		// Only the buffers and the recorded size go; the elements, strides, sub-meshes and
		// bounding box keep their values until the next install_layout.
		memory_size = 0;
		clear_buffers();
	}

	void Mesh::do_save_to_xml(XmlWriter &writer) const
	{
		writer.write_element(L"name", get_name());
		writer.write_element(L"file_name", file_name);
	}

	void Mesh::do_load_from_xml(XmlReader &reader)
	{
		set_name(reader.read_value<std::wstring>(L"name"));
		set_file_name(reader.read_value<std::wstring>(L"file_name"));
	}

	void Mesh::bind_mesh()
	{
		// Comes before everything else, because the loop below reads the elements, strides and
		// buffers that loading fills in.
		use();
		GlBindingState::get().begin_vertex_arrays(binding_id);
		// Mesa, among others, does not alias the conventional arrays onto the generic locations
		// that shaders bind the semantic names to: feed both. Without OpenGL 2.0 there are
		// neither generic attributes nor programs that could read them.
		const bool generic_attributes = has_opengl_version_2_0();
		const std::uint8_t *base = nullptr;
		GLsizei stride = 0;
		for (std::size_t i = 0; i < elements.size(); ++i)
		{
			const auto &element = elements[i];
			// OpenGL ties an array to the buffer bound at the time of the pointer call, so the
			// buffer must be bound before its elements are set. Neighbours in the same buffer
			// share one bind: buffers 0, 0, 1 bind twice, while 0, 1, 0 would bind three times.
			if (i == 0 || element.buffer != elements[i - 1].buffer)
			{
				stride = static_cast<GLsizei>(strides[element.buffer]);
				base = static_cast<const std::uint8_t *>(get_vertex_buffer_pointer(element.buffer));
				bind_vertex_buffer(element.buffer);
			}
			// Buffer objects take byte offsets in the pointer's place.
			const auto *pointer = reinterpret_cast<const void *>(
				reinterpret_cast<std::uintptr_t>(base) + element.offset);
			bind_conventional_array(element, stride, pointer);
			if (generic_attributes)
			{
				bind_generic_attribute(element, stride, pointer);
			}
		}
		// glDrawElements in draw_sub_mesh takes its indices through this binding.
		bind_index_buffer();
	}

	void Mesh::unbind_mesh()
	{
		GlBindingState::get().release_vertex_arrays_of(binding_id);
	}

	bool Mesh::is_bound() const
	{
		return GlBindingState::get().are_vertex_arrays_of(binding_id);
	}

	std::uint32_t Mesh::get_index_type() const
	{
		// The type follows from the vertex count alone, so index data has to be written by the
		// same uses_32_bit_indices rule.
		return uses_32_bit_indices(vertex_count) ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
	}

	void Mesh::draw_sub_mesh(std::size_t i)
	{
		// The mesh must be bound already, and the index is not checked.
		const auto &sub_mesh = sub_meshes[i];
		// The offset counts indices, not bytes: with 2-byte indices, an offset of 300 starts 600
		// bytes in. For a HardwareMesh the base is null, which leaves just those 600 as the offset
		// into the index buffer.
		const auto start = reinterpret_cast<std::uintptr_t>(get_index_buffer_pointer()) +
			static_cast<std::uintptr_t>(sub_mesh.offset) * get_index_bytes();
		glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(sub_mesh.count), get_index_type(),
			reinterpret_cast<const void *>(start));
	}

	// Writes one line per vertex element, then the vertex count, then one line per sub-mesh, whose
	// offset and count are in indices.
	void Mesh::print(std::wostream &stream) const
	{
		for (const auto &element : elements)
		{
			stream << element << std::endl;
		}
		stream << L"[vertex count] " << vertex_count << std::endl;
		for (const auto &sub_mesh : sub_meshes)
		{
			const auto &box = sub_mesh.bounding_box;
			stream << L"[aabb] " << box.min << L", " << box.max << L" [material] " << sub_mesh.material
				   << L" [offset] " << sub_mesh.offset << L" [count] " << sub_mesh.count
				   << L" [min_index] " << sub_mesh.min_index << L" [max_index] " << sub_mesh.max_index
				   << std::endl;
		}
	}
}
