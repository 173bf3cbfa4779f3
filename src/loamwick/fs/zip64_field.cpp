/*
 * Finds the Zip64 block in an extra field and hands out its 8-byte values one after another. The
 * constructor keeps a view, not a copy, so the extra bytes must outlive the object, and take must
 * be called in the stored order because each value used moves next on.
 */
#include "loamwick/fs/zip64_field.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/fs/little_endian.hpp"

#include <algorithm>
#include <limits>

namespace loamwick
{
	namespace
	{
		constexpr std::uint16_t zip64_field_id = 0x0001;
	}

	Zip64Field::Zip64Field(std::span<const std::uint8_t> extra)
	{
		// Blocks of a 2-byte id, a 2-byte length and that many bytes; a block cut short by the
		// end of the extra field holds what is left.
		std::size_t at = 0;
		while (at + 4 <= extra.size())
		{
			const auto id = little_endian(extra.subspan(at, 2));
			// Ten bytes whose block claims 16 leave 10 - 4 = 6 for its data.
			const std::size_t length =
				std::min<std::size_t>(little_endian(extra.subspan(at + 2, 2)), extra.size() - at - 4);
			if (id == zip64_field_id)
			{
				values = extra.subspan(at + 4, length);
				present = true;
				return;
			}
			at += 4 + length;
		}
	}

	std::uint32_t Zip64Field::take(std::uint32_t header_value, const std::wstring &entry_name,
		const std::wstring &archive_name)
	{
		// A header value other than the marker uses up no field value: with the uncompressed size
		// marked and a compressed size of 500, the first call takes bytes 0 to 7 and the second
		// returns 500. A field that runs short gives back the marker itself.
		if (header_value != in_field || next + 8 > values.size())
		{
			return header_value;
		}
		const std::uint64_t value = little_endian(values.subspan(next, 8));
		next += 8;
		return to_32_bits(value, format_message(L"file '%1%'", entry_name), archive_name);
	}

	std::uint32_t Zip64Field::to_32_bits(std::uint64_t value, const std::wstring &what,
		const std::wstring &archive_name)
	{
		if (value > std::numeric_limits<std::uint32_t>::max())
		{
			throw io_error(format_message(L"Zip file '%1%' gives %2% a size or position of %3% bytes: "
											L"zip files of 4 GiB or more are not supported.",
							   archive_name, what, value));
		}
		return static_cast<std::uint32_t>(value);
	}
}
