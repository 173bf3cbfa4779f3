/*
 * Shadows the buffer bindings and enabled vertex arrays of the OpenGL context, so that repeated
 * binds can be skipped and arrays undone without asking the driver. An owner calls
 * begin_vertex_arrays, which clears the previous setup, then enables its arrays; each one sets a
 * bit that release_vertex_arrays later reads to disable just those. The record holds only while
 * binds and enables go through this class.
 */
#include "loamwick/gl/gl_binding_state.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/gl/opengl.hpp"

namespace loamwick
{
	namespace
	{
		using ClientArray = GlBindingState::ClientArray;

		// Release walks this list, so an enumerator left out of it would stay enabled in OpenGL
		// after its bit is cleared.
		constexpr ClientArray client_arrays_in_order[] = {ClientArray::vertex, ClientArray::normal,
			ClientArray::color, ClientArray::secondary_color, ClientArray::texture_coordinate_0,
			ClientArray::texture_coordinate_1};

		std::uint32_t bit_of(ClientArray array)
		{
			return 1u << static_cast<unsigned>(array);
		}

		GLenum client_state_of(ClientArray array)
		{
			switch (array)
			{
			case ClientArray::vertex:
				return GL_VERTEX_ARRAY;
			case ClientArray::normal:
				return GL_NORMAL_ARRAY;
			case ClientArray::color:
				return GL_COLOR_ARRAY;
			case ClientArray::secondary_color:
				return GL_SECONDARY_COLOR_ARRAY;
			// Both texture coordinate arrays share this state; the client unit chosen by
			// select_client_unit tells them apart.
			default:
				return GL_TEXTURE_COORD_ARRAY;
			}
		}

		/// Texture coordinate arrays belong to a client texture unit.
		void select_client_unit(ClientArray array)
		{
			if (array == ClientArray::texture_coordinate_0
				|| array == ClientArray::texture_coordinate_1)
			{
				gl::glClientActiveTexture(
					array == ClientArray::texture_coordinate_1 ? GL_TEXTURE1 : GL_TEXTURE0);
			}
		}
	}

	GlBindingState &GlBindingState::get()
	{
		static GlBindingState instance;
		return instance;
	}

	std::uint64_t GlBindingState::create_owner_id()
	{
		// Counts up before returning, so the first id is 1 and 0 stays free to mean no owner.
		static std::uint64_t last = 0;
		return ++last;
	}

	void GlBindingState::bind_array_buffer(std::uint32_t id)
	{
		if (array_buffer == id)
		{
			return;
		}
		gl::glBindBuffer(GL_ARRAY_BUFFER, id);
		array_buffer = id;
	}

	void GlBindingState::bind_element_array_buffer(std::uint32_t id)
	{
		if (element_array_buffer == id)
		{
			return;
		}
		gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, id);
		element_array_buffer = id;
	}

	void GlBindingState::upload(std::uint32_t target, std::uint32_t id, const void *data,
		std::size_t size)
	{
		const bool elements = target == GL_ELEMENT_ARRAY_BUFFER;
		// Taken from the record, not from OpenGL. The calls below bypass the bind methods, and the
		// record stays true because the last one restores this buffer.
		const std::uint32_t previous = elements ? element_array_buffer : array_buffer;
		gl::glBindBuffer(target, id);
		gl::glBufferData(target, static_cast<GLsizeiptr>(size), data, GL_STATIC_DRAW);
		gl::glBindBuffer(target, previous);
	}

	void GlBindingState::delete_buffer(std::uint32_t id)
	{
		const GLuint name = id;
		gl::glDeleteBuffers(1, &name);
		// OpenGL may hand the same name out again; with a stale record, binding the new buffer
		// would be skipped as already done.
		if (array_buffer == id)
		{
			array_buffer = 0;
		}
		if (element_array_buffer == id)
		{
			element_array_buffer = 0;
		}
	}

	void GlBindingState::begin_vertex_arrays(std::uint64_t id)
	{
		// Must precede the assignment, since releasing sets owner to 0.
		release_vertex_arrays();
		owner = id;
	}

	void GlBindingState::enable(ClientArray array)
	{
		select_client_unit(array);
		glEnableClientState(client_state_of(array));
		client_arrays |= bit_of(array);
	}

	void GlBindingState::enable_attribute(std::uint32_t location)
	{
		// The mask has 32 bits, and a shift by 32 or more would be undefined.
		if (location >= max_attributes)
		{
			throw internal_error(
				format_message(L"Can`t use vertex attribute location %1%, only 0 to %2%.", location,
					max_attributes - 1));
		}
		gl::glEnableVertexAttribArray(location);
		attributes |= 1u << location;
	}

	void GlBindingState::release_vertex_arrays()
	{
		// Read before the fields are cleared below.
		const bool set_up = owner != 0 || client_arrays != 0 || attributes != 0;
		for (const ClientArray array : client_arrays_in_order)
		{
			if ((client_arrays & bit_of(array)) != 0)
			{
				select_client_unit(array);
				glDisableClientState(client_state_of(array));
			}
		}
		for (std::uint32_t location = 0; location < max_attributes; ++location)
		{
			if ((attributes & (1u << location)) != 0)
			{
				gl::glDisableVertexAttribArray(location);
			}
		}
		if (set_up)
		{
			// Enabling or disabling texture_coordinate_1 leaves client unit 1 selected.
			gl::glClientActiveTexture(GL_TEXTURE0);
		}
		client_arrays = 0;
		attributes = 0;
		owner = 0;
		bind_array_buffer(0);
		bind_element_array_buffer(0);
	}

	void GlBindingState::release_vertex_arrays_of(std::uint64_t id)
	{
		if (are_vertex_arrays_of(id))
		{
			release_vertex_arrays();
		}
	}
}
