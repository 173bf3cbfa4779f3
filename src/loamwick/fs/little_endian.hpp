#pragma once

#include <cstdint>
#include <span>

namespace loamwick
{
	/// The number that up to 8 bytes hold, least significant byte first, as in zip files.
	inline std::uint64_t little_endian(std::span<const std::uint8_t> bytes)
	{
		std::uint64_t value = 0;
		for (std::size_t i = bytes.size(); i > 0; --i)
		{
			value = (value << 8) | bytes[i - 1];
		}
		return value;
	}
}
