#pragma once

#include "loamwick/fs/file_bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace loamwick
{
	/// A block of bytes that knows its size, shared by the loaders that fill it and the memory
	/// files that walk it. The bytes are not initialised.
	class ByteArray
	{
	public:
		/// size bytes, not initialised.
		explicit ByteArray(std::size_t size);
		ByteArray(const ByteArray &) = delete;
		ByteArray &operator=(const ByteArray &) = delete;

		/// The first byte.
		std::uint8_t *data() noexcept { return bytes.get(); }
		/// The first byte, for reading.
		const std::uint8_t *data() const noexcept { return bytes.get(); }
		/// The number of bytes.
		std::size_t size() const noexcept { return length; }

	private:
		std::unique_ptr<std::uint8_t[]> bytes;
		std::size_t length;
		HeldFileBytes held;
	};
}
