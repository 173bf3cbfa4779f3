#pragma once

#include "loamwick/fs/byte_array.hpp"

#include <cstdint>
#include <memory>
#include <type_traits>

namespace loamwick
{
	/// A checked write and read cursor over a shared byte array; values are in host byte order.
	class MemoryFile
	{
	public:
		/// The bytes of buffer from offset on.
		explicit MemoryFile(std::shared_ptr<ByteArray> buffer, std::uint32_t offset = 0);

		/// For std::uint8_t, std::uint16_t and std::uint32_t.
		template <typename T>
		void write(T value)
		{
			static_assert(is_value_type<T>, "MemoryFile writes unsigned values of 1, 2 or 4 bytes");
			write_bytes(&value, sizeof(T));
		}

		/// For std::uint16_t (and the other unsigned widths of write).
		template <typename T = std::uint16_t>
		T read()
		{
			static_assert(is_value_type<T>, "MemoryFile reads unsigned values of 1, 2 or 4 bytes");
			T value;
			read_bytes(&value, sizeof(T));
			return value;
		}

		/// Where the file's bytes begin in the buffer.
		std::uint32_t get_offset() const noexcept { return offset; }
		/// The buffer the file reads.
		const std::shared_ptr<ByteArray> &get_buffer() const noexcept { return buffer; }

	private:
		template <typename T>
		static constexpr bool is_value_type = std::is_same_v<T, std::uint8_t> ||
			std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t>;

		void write_bytes(const void *value, std::uint32_t size);
		void read_bytes(void *value, std::uint32_t size);
		std::uint64_t bytes_left() const noexcept;

		std::shared_ptr<ByteArray> buffer;
		std::uint32_t offset;
	};
}
