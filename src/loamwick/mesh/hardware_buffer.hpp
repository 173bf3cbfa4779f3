#pragma once

#include <cstdint>
#include <memory>

namespace loamwick
{
	/// One OpenGL buffer object, deleted with its last holder.
	class HardwareBuffer
	{
	public:
		/// Fails unless the driver offers GL_ARB_vertex_buffer_object.
		HardwareBuffer();
		~HardwareBuffer();
		HardwareBuffer(const HardwareBuffer &) = delete;
		HardwareBuffer &operator=(const HardwareBuffer &) = delete;

		std::uint32_t get_id() const { return id; }
		std::uint32_t get_size() const { return size; }
		void set_size(std::uint32_t value) { size = value; }

	private:
		std::uint32_t size = 0;
		std::uint32_t id = 0;
	};

	using HardwareBufferSharedPtr = std::shared_ptr<HardwareBuffer>;
}
