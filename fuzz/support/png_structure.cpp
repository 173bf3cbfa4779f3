/*
 * Walks the chunks of a PNG file by their length fields and records what it meets in one static
 * block of 8-bit counters that libFuzzer reads as coverage. Every chunk reached is sorted into a
 * type and a fit, which select the counters to raise. The walk needs the signature first and stops
 * at a chunk that does not fit, because no position after it can be trusted.
 */
#include "support/png_structure.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace loamwick::fuzz
{
	namespace
	{
		constexpr std::array<std::string_view, 26> known_types = {"IHDR", "PLTE", "IDAT", "IEND",
			"cHRM", "gAMA", "iCCP", "sBIT", "sRGB", "bKGD", "hIST", "tRNS", "pHYs", "sPLT", "tIME",
			"iTXt", "tEXt", "zTXt", "oFFs", "pCAL", "sCAL", "gIFg", "gIFx", "sTER", "eXIf", "acTL"};
		// Beyond the known ones: other critical chunks (upper-case first letter), other ancillary
		// ones, and "no chunk" for the start of the file.
		constexpr std::size_t other_critical = known_types.size();
		constexpr std::size_t other_ancillary = other_critical + 1;
		// Index 28 after the 26 known types and the two "other" ones; it is used as the previous
		// type of the first chunk.
		constexpr std::size_t none = other_ancillary + 1;
		constexpr std::size_t type_count = none + 1;

		enum Fit : std::uint8_t
		{
			crc_right,
			crc_wrong,
			no_room_for_crc,
			past_the_end,
			fit_count
		};

		// Bounds both the walk and the size of Counters::count.
		constexpr std::size_t max_chunks = 64;
		const std::string_view signature("\x89PNG\r\n\x1A\n", 8);

		// libFuzzer reads this section as coverage counters, clears it before every input and
		// keeps an input that sets a counter no input set before.
		struct Counters
		{
			std::uint8_t signature[2];
			std::uint8_t fit[type_count][fit_count];
			std::uint8_t after[type_count][type_count];
			std::uint8_t count[max_chunks + 1];
		};
		// All members are bytes, so there is no padding: 2 + 29 * 4 + 29 * 29 + 65 = 1024
		// counters.
		__attribute__((section("__libfuzzer_extra_counters"))) Counters counters;

		void count(std::uint8_t &counter)
		{
			// Stops at 255, since wrapping to 0 would make the counter look untouched.
			if (counter != 0xFF)
			{
				++counter;
			}
		}

		std::size_t type_of(const std::uint8_t *name)
		{
			const std::string_view text(reinterpret_cast<const char *>(name), 4);
			const auto known = std::find(known_types.begin(), known_types.end(), text);
			if (known != known_types.end())
			{
				return static_cast<std::size_t>(known - known_types.begin());
			}
			// Bit 5 of the first letter tells ancillary (lower case) from critical chunks.
			return (name[0] & 0x20) != 0 ? other_ancillary : other_critical;
		}

		std::uint32_t big_endian(const std::uint8_t *bytes)
		{
			return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
				std::uint32_t{bytes[2]} << 8 | bytes[3];
		}
	}

	void observe_png_chunks(std::span<const std::uint8_t> file)
	{
		const bool signed_file = file.size() >= signature.size() &&
			std::memcmp(file.data(), signature.data(), signature.size()) == 0;
		count(counters.signature[signed_file ? 1 : 0]);
		if (!signed_file)
		{
			return;
		}
		std::size_t at = signature.size();
		std::size_t previous = none;
		std::size_t chunks = 0;
		// The position never passes the end of the file, so the subtraction cannot wrap. Eight
		// bytes are the length and type fields; a shorter rest ends the walk.
		while (chunks < max_chunks && file.size() - at >= 8)
		{
			const std::uint32_t length = big_endian(&file[at]);
			const std::size_t type = type_of(&file[at + 4]);
			const std::size_t left = file.size() - at - 8;
			Fit fit = past_the_end;
			// Compares with the bytes left instead of adding to the position, so a huge length
			// cannot overflow into a valid one.
			if (length <= left)
			{
				fit = no_room_for_crc;
				if (left - length >= 4)
				{
					// The CRC covers the type and the data but not the length field, hence the
					// start at offset 4 and the 4 extra bytes.
					const auto crc = static_cast<std::uint32_t>(
						crc32(0, &file[at + 4], static_cast<uInt>(length + 4)));
					fit = crc == big_endian(&file[at + 8 + length]) ? crc_right : crc_wrong;
				}
			}
			count(counters.fit[type][fit]);
			count(counters.after[previous][type]);
			++chunks;
			if (fit == past_the_end || fit == no_room_for_crc)
			{
				break;
			}
			// Length, type and CRC take 12 bytes. An IHDR of 13 data bytes at position 8 puts the
			// next chunk at 33. A wrong CRC does not stop the walk.
			at += 12 + std::size_t{length};
			previous = type;
		}
		// Zero chunks and the full 64 both have a slot, which is why the array has max_chunks + 1
		// entries.
		count(counters.count[chunks]);
	}
}
