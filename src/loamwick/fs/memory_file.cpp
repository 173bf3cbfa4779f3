/*
 * Copies raw bytes between values and a shared buffer, moving one offset that reads and writes
 * share. Both check the space first, so a call that fails this check leaves offset and buffer as
 * they were.
 */
#include "loamwick/fs/memory_file.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"

#include <cstring>

namespace loamwick
{
	MemoryFile::MemoryFile(std::shared_ptr<ByteArray> buffer, std::uint32_t offset)
		: buffer(std::move(buffer)), offset(offset)
	{
	}

	std::uint64_t MemoryFile::bytes_left() const noexcept
	{
		// A null buffer counts as empty, and an offset past the end gives 0: size 4 and offset 6
		// would otherwise wrap to a huge count.
		const std::uint64_t size = buffer ? buffer->size() : 0;
		return size > offset ? size - offset : 0;
	}

	void MemoryFile::write_bytes(const void *value, std::uint32_t size)
	{
		if (bytes_left() < size)
		{
			throw io_error(format_message(L"Can`t write %1% bytes, because only %2% bytes left.", size,
							   bytes_left()));
		}
		std::memcpy(buffer->data() + offset, value, size);
		offset += size;
	}

	void MemoryFile::read_bytes(void *value, std::uint32_t size)
	{
		if (bytes_left() < size)
		{
			throw io_error(format_message(L"Can`t read %1% bytes, because only %2% bytes left.", size,
							   bytes_left()));
		}
		std::memcpy(value, buffer->data() + offset, size);
		offset += size;
	}
}
