#pragma once

#include <cstddef>
#include <cstdint>

namespace loamwick
{
	/// The one record of what the engine has bound in its OpenGL context: the buffer objects at
	/// GL_ARRAY_BUFFER and GL_ELEMENT_ARRAY_BUFFER, and which owner (a mesh) has its vertex
	/// arrays set up, with the arrays it enabled. Every bind of the two targets, every enabled
	/// vertex array and every deleted buffer object of the engine goes through it, so that code
	/// which skips work because the right things are bound can rely on it.
	///
	/// It holds nothing of what it describes: an owner is known by an id that is never given
	/// twice, and gives up its arrays (`release_vertex_arrays_of`) before its data goes. A
	/// process has one context, and so one record.
	class GlBindingState
	{
	public:
		/// The arrays of the fixed-function semantics.
		enum class ClientArray : std::uint8_t
		{
			vertex,
			normal,
			color,
			secondary_color,
			texture_coordinate_0,
			texture_coordinate_1
		};

		/// The record of the current OpenGL context.
		static GlBindingState &get();
		/// An id for an owner of vertex arrays: never 0, never given twice.
		static std::uint64_t create_owner_id();

		GlBindingState(const GlBindingState &) = delete;
		GlBindingState &operator=(const GlBindingState &) = delete;

		/// The buffer object bound to GL_ARRAY_BUFFER; 0 for none.
		std::uint32_t get_array_buffer() const { return array_buffer; }
		/// The buffer object bound to GL_ELEMENT_ARRAY_BUFFER; 0 for none.
		std::uint32_t get_element_array_buffer() const { return element_array_buffer; }
		/// Binds unless the buffer is bound there already.
		void bind_array_buffer(std::uint32_t id);
		/// Binds unless the buffer is bound there already.
		void bind_element_array_buffer(std::uint32_t id);
		/// Fills a buffer object with GL_STATIC_DRAW data; both targets are bound afterwards as
		/// they were before, so that a bound mesh stays drawable.
		void upload(std::uint32_t target, std::uint32_t id, const void *data, std::size_t size);
		/// Deletes the buffer object; OpenGL binds 0 wherever it was bound.
		void delete_buffer(std::uint32_t id);

		/// 0 while no owner's arrays are set up.
		std::uint64_t get_vertex_array_owner() const { return owner; }
		/// Whether the arrays set up now are those of the owner id.
		bool are_vertex_arrays_of(std::uint64_t id) const { return id != 0 && owner == id; }
		/// Releases whatever arrays are set up; the arrays enabled from now on are the owner's.
		void begin_vertex_arrays(std::uint64_t id);
		/// glEnableClientState, for a texture coordinate array on its own client texture unit.
		void enable(ClientArray array);
		/// glEnableVertexAttribArray.
		void enable_attribute(std::uint32_t location);
		/// Disables every array enabled since `begin_vertex_arrays`, selects client texture
		/// unit 0 and binds 0 to both targets; nothing is set up afterwards.
		void release_vertex_arrays();
		/// The same, if the owner's arrays are the ones set up.
		void release_vertex_arrays_of(std::uint64_t id);

	private:
		GlBindingState() = default;

		static constexpr std::uint32_t max_attributes = 32;

		std::uint32_t array_buffer = 0;
		std::uint32_t element_array_buffer = 0;
		std::uint64_t owner = 0;
		/// Bit i for `ClientArray` i.
		std::uint32_t client_arrays = 0;
		/// Bit i for generic attribute location i.
		std::uint32_t attributes = 0;
	};
}
