#pragma once

#include <cstdint>
#include <memory>

namespace loamwick
{
	class MemoryBuffer;

	/// One OpenGL buffer object, deleted with its last holder.
	class HardwareBuffer
	{
	public:
		/// Fails unless the driver offers GL_ARB_vertex_buffer_object.
		HardwareBuffer();
		~HardwareBuffer();
		HardwareBuffer(const HardwareBuffer &) = delete;
		HardwareBuffer &operator=(const HardwareBuffer &) = delete;

		/// A new buffer object holding the bytes, for the target (GL_ARRAY_BUFFER or
		/// GL_ELEMENT_ARRAY_BUFFER) with GL_STATIC_DRAW. What was bound to the two targets before
		/// stays bound.
		static std::shared_ptr<HardwareBuffer> upload(std::uint32_t target,
			const MemoryBuffer &memory);

		/// The OpenGL buffer object.
		std::uint32_t get_id() const { return id; }
		/// The bytes it holds.
		std::uint32_t get_size() const { return size; }
		/// Records the bytes it holds.
		void set_size(std::uint32_t value) { size = value; }

	private:
		std::uint32_t size = 0;
		std::uint32_t id = 0;
	};

	using HardwareBufferSharedPtr = std::shared_ptr<HardwareBuffer>;
}
