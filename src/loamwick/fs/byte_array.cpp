/*
 * Allocates the block uninitialised, or none for size zero, and records its size.
 */
#include "loamwick/fs/byte_array.hpp"

namespace loamwick
{
	ByteArray::ByteArray(std::size_t size)
		: bytes(size == 0 ? nullptr : std::make_unique_for_overwrite<std::uint8_t[]>(size)),
		  length(size)
	{
		held.set(static_cast<std::int64_t>(size));
	}
}
