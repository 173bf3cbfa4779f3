/*
 * Allocates the raw block; for size zero the pointer stays null.
 */
#include "loamwick/mesh/memory_buffer.hpp"

namespace loamwick
{
	MemoryBuffer::MemoryBuffer(std::size_t size)
		: data(size != 0 ? new std::uint8_t[size] : nullptr), size(size)
	{
	}
}
