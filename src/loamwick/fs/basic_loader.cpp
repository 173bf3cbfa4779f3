/*
 * Decodes numbers and strings from a data source, advancing its position with each read. The
 * loader keeps no position of its own, so other users of the same source move it too. Multi-byte
 * numbers are assembled byte by byte, which makes the result independent of the host's byte order.
 */
#include "loamwick/fs/basic_loader.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/fs/path_util.hpp"

#include <bit>
#include <cstring>

namespace loamwick
{
	BasicLoader::BasicLoader(std::shared_ptr<DataSource> source) : source(std::move(source))
	{
	}

	BasicLoader::~BasicLoader() = default;

	void BasicLoader::read_bytes(void *buffer, std::uint32_t size)
	{
		source->read(buffer, size);
	}

	std::uint8_t BasicLoader::read_uint8()
	{
		std::uint8_t value;
		source->read(&value, 1);
		return value;
	}

	std::uint16_t BasicLoader::read_uint16()
	{
		const auto bytes = read_array<2>();
		// The first byte is the lowest: 0x34 0x12 gives 0x1234.
		return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
	}

	std::uint32_t BasicLoader::read_uint32()
	{
		const auto bytes = read_array<4>();
		// Each byte is widened to unsigned before its shift; as a promoted int, a top byte of 0x80
		// or more would be shifted into the sign bit.
		return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
			(static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
	}

	std::int32_t BasicLoader::read_int32()
	{
		// Keeps the bit pattern: 0xFFFFFFFE becomes -2.
		return static_cast<std::int32_t>(read_uint32());
	}

	float BasicLoader::read_float()
	{
		return std::bit_cast<float>(read_uint32());
	}

	std::wstring BasicLoader::read_string(std::uint32_t size)
	{
		if (size > get_bytes_left())
		{
			// The source refuses the read before it touches the buffer: its own message, and no
			// allocation of a size the data cannot hold.
			source->read(nullptr, size);
		}
		std::string bytes(size, '\0');
		source->read(bytes.data(), size);
		// The position has already moved by the full size, so a fixed-width field is consumed
		// whole: 8 bytes holding "wall", a NUL and padding give "wall". Without a NUL the string's
		// own terminator stops strlen.
		bytes.resize(std::strlen(bytes.c_str()));
		return utf8_text_to_wide(bytes);
	}

	void BasicLoader::set_position(std::uint32_t position)
	{
		source->set_position(position);
	}

	std::uint32_t BasicLoader::get_position() const
	{
		return source->get_position();
	}

	std::uint32_t BasicLoader::get_size() const
	{
		return source->get_size();
	}

	std::uint32_t BasicLoader::get_bytes_left() const
	{
		return source->get_size() - source->get_position();
	}

	void BasicLoader::skip(std::uint32_t size)
	{
		// Summed in 64 bits: a 32-bit sum could wrap round to an earlier position.
		const std::uint64_t target = static_cast<std::uint64_t>(source->get_position()) + size;
		// At position 10, a skip of 4294967295 gives 4294967305 and is refused, where a 32-bit sum
		// would give 9.
		if (target > source->get_size())
		{
			throw io_error(format_message(L"Can`t set position to %1% in file '%2%'.", target,
							   source->get_name()));
		}
		source->set_position(static_cast<std::uint32_t>(target));
	}
}
