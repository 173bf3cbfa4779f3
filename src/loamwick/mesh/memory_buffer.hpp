#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace loamwick
{
	/// A block of raw bytes for vertex or index data, shared by tools, meshes and loaders. The
	/// bytes start uninitialised; a zero-size buffer holds no data at all.
	class MemoryBuffer
	{
	public:
		/// size bytes, not initialised.
		explicit MemoryBuffer(std::size_t size);
		MemoryBuffer(const MemoryBuffer &) = delete;
		MemoryBuffer &operator=(const MemoryBuffer &) = delete;

		/// The first byte.
		std::uint8_t *get_data() { return data.get(); }
		/// The first byte, for reading.
		const std::uint8_t *get_data() const { return data.get(); }
		/// The number of bytes.
		std::size_t get_size() const { return size; }

	private:
		std::unique_ptr<std::uint8_t[]> data;
		std::size_t size;
	};

	using MemoryBufferSharedPtr = std::shared_ptr<MemoryBuffer>;
}
