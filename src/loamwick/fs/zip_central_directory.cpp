/*
 * Locates a zip file's central directory from the end of the file and reads its records into a
 * list sorted by local header offset. The constructor calls locate, which finds the end record and
 * lets locate_zip64 supply the values where a Zip64 locator stands before it; read_records runs
 * only when the place found ends within its limit. Reading moves the loader's position and does
 * not restore it, so a caller in the middle of its own reading has to save it. Names stay in the
 * file: a record keeps just their position and length.
 */
#include "loamwick/fs/zip_central_directory.hpp"

#include "loamwick/fs/basic_loader.hpp"
#include "loamwick/fs/little_endian.hpp"
#include "loamwick/fs/zip64_field.hpp"

#include <algorithm>
#include <array>

namespace loamwick
{
	namespace
	{
		constexpr std::uint32_t central_header_signature = 0x02014B50;
		constexpr std::uint32_t end_record_signature = 0x06054B50;
		constexpr std::uint32_t zip64_end_record_signature = 0x06064B50;
		constexpr std::uint32_t zip64_locator_signature = 0x07064B50;
		constexpr std::uint32_t end_record_size = 22;
		constexpr std::uint32_t zip64_locator_size = 20;
		constexpr std::uint32_t zip64_end_record_size = 56;
		constexpr std::uint32_t central_header_size = 46;
		constexpr std::uint32_t max_comment_size = 0xFFFF;

		std::uint64_t little_endian_at(const std::uint8_t *bytes, std::size_t size)
		{
			return little_endian(std::span<const std::uint8_t>(bytes, size));
		}

		std::uint32_t uint32_at(const std::vector<std::uint8_t> &bytes, std::size_t at)
		{
			return static_cast<std::uint32_t>(little_endian_at(bytes.data() + at, 4));
		}

		std::uint32_t uint16_at(const std::vector<std::uint8_t> &bytes, std::size_t at)
		{
			return static_cast<std::uint32_t>(little_endian_at(bytes.data() + at, 2));
		}
	}

	ZipCentralDirectory::ZipCentralDirectory(BasicLoader &loader, const std::wstring &archive_name)
	{
		Place place;
		if (!locate(loader, archive_name, place))
		{
			return;
		}
		// The directory may touch its limit, the start of the end record that follows it, but not
		// cross it.
		if (place.misplaced || place.start + place.size > place.limit)
		{
			status = StatusType::outside_the_file;
			return;
		}
		status = StatusType::found;
		read_records(loader, archive_name, place);
	}

	bool ZipCentralDirectory::locate(BasicLoader &loader, const std::wstring &archive_name,
		Place &place) const
	{
		const std::uint32_t size = loader.get_size();
		// A comment may follow the end record, so up to 22 + 65535 = 65557 bytes are searched;
		// smaller files are read whole.
		const std::uint32_t tail_size = std::min(size, end_record_size + max_comment_size);
		const std::uint32_t tail_start = size - tail_size;
		std::vector<std::uint8_t> tail(tail_size);
		loader.set_position(tail_start);
		loader.read_bytes(tail.data(), tail_size);

		// The end record is the last signature whose comment reaches no further than the file.
		std::size_t found = tail_size;
		// In a tail of 100 bytes the first position tried is 78, the last where 22 bytes fit. A
		// tail shorter than 22 bytes skips the loop, and found stays at tail_size, which stands
		// for no match.
		for (std::size_t at = tail_size >= end_record_size ? tail_size - end_record_size + 1 : 0;
			 at-- > 0;)
		{
			if (uint32_at(tail, at) == end_record_signature &&
				at + end_record_size + uint16_at(tail, at + 20) <= tail_size)
			{
				found = at;
				break;
			}
		}
		if (found == tail_size)
		{
			return false;
		}
		const auto end_record = static_cast<std::uint32_t>(tail_start + found);
		if (locate_zip64(loader, archive_name, end_record, place))
		{
			return true;
		}
		place.size = uint32_at(tail, found + 12);
		place.start = uint32_at(tail, found + 16);
		place.limit = end_record;
		// A streaming writer that leaves out the Zip64 end record marks the offset as too large
		// all the same; the directory then lies right before the end record.
		if (place.start == Zip64Field::in_field && place.size <= end_record)
		{
			// An end record at 5000 and a size of 300 give start 4700; the size check above keeps
			// the subtraction from going below zero.
			place.start = end_record - place.size;
		}
		return true;
	}

	bool ZipCentralDirectory::locate_zip64(BasicLoader &loader, const std::wstring &archive_name,
		std::uint32_t end_record, Place &place) const
	{
		if (end_record < zip64_locator_size)
		{
			return false;
		}
		loader.set_position(end_record - zip64_locator_size);
		std::array<std::uint8_t, zip64_locator_size> locator = loader.read_array<zip64_locator_size>();
		// No locator means that place is left untouched and the caller uses the 32-bit values.
		if (little_endian_at(locator.data(), 4) != zip64_locator_signature)
		{
			return false;
		}
		const std::uint32_t record = Zip64Field::to_32_bits(little_endian_at(locator.data() + 8, 8),
			L"its Zip64 end record", archive_name);
		place.limit = record;
		// The record has to end before the locator: with the end record at 1000 the locator starts
		// at 980, so the record may start at 924 at the latest. The sum is made in 64 bits so that
		// it cannot wrap.
		if (static_cast<std::uint64_t>(record) + zip64_end_record_size > end_record - zip64_locator_size)
		{
			// Returning true with misplaced set makes the constructor report outside_the_file;
			// false would fall back to the 32-bit values.
			place.misplaced = true;
			return true;
		}
		loader.set_position(record);
		const auto bytes = loader.read_array<zip64_end_record_size>();
		if (little_endian_at(bytes.data(), 4) != zip64_end_record_signature)
		{
			place.misplaced = true;
			return true;
		}
		place.size = Zip64Field::to_32_bits(little_endian_at(bytes.data() + 40, 8),
			L"its central directory", archive_name);
		place.start = Zip64Field::to_32_bits(little_endian_at(bytes.data() + 48, 8),
			L"its central directory", archive_name);
		return true;
	}

	void ZipCentralDirectory::read_records(BasicLoader &loader, const std::wstring &archive_name,
		const Place &place)
	{
		const std::uint64_t end = place.start + place.size;
		const std::uint64_t file_size = loader.get_size();
		std::uint64_t at = place.start;
		std::vector<std::uint8_t> extra;
		// A header may not run past the file, even where the declared size says so. A round moves
		// at by 46 or more, so the loop ends.
		while (at < end && at + central_header_size <= file_size)
		{
			loader.set_position(static_cast<std::uint32_t>(at));
			const auto header = loader.read_array<central_header_size>();
			const std::uint8_t *bytes = header.data();
			if (little_endian_at(bytes, 4) != central_header_signature)
			{
				// Stops without an error; the records read so far are kept.
				break;
			}
			const auto name_length = static_cast<std::uint16_t>(little_endian_at(bytes + 28, 2));
			const auto extra_length = static_cast<std::uint32_t>(little_endian_at(bytes + 30, 2));
			const auto comment_length = static_cast<std::uint32_t>(little_endian_at(bytes + 32, 2));
			const std::uint64_t next =
				at + central_header_size + name_length + extra_length + comment_length;
			// Checked before the record is kept, so its name and extra field lie inside the file
			// when they are read.
			if (next > file_size)
			{
				break;
			}
			Record record;
			record.crc = static_cast<std::uint32_t>(little_endian_at(bytes + 16, 4));
			record.compressed_size = static_cast<std::uint32_t>(little_endian_at(bytes + 20, 4));
			record.uncompressed_size = static_cast<std::uint32_t>(little_endian_at(bytes + 24, 4));
			record.header_offset = static_cast<std::uint32_t>(little_endian_at(bytes + 42, 4));
			record.name_position = static_cast<std::uint32_t>(at + central_header_size);
			record.name_length = name_length;
			if (record.compressed_size == Zip64Field::in_field ||
				record.uncompressed_size == Zip64Field::in_field ||
				record.header_offset == Zip64Field::in_field)
			{
				extra.resize(extra_length);
				loader.set_position(record.name_position + name_length);
				loader.read_bytes(extra.data(), extra_length);
				const std::wstring name = read_name(loader, record);
				Zip64Field field(extra);
				// The field holds uncompressed before compressed, the reverse of the header;
				// another order of calls would hand out the wrong values.
				record.uncompressed_size = field.take(record.uncompressed_size, name, archive_name);
				record.compressed_size = field.take(record.compressed_size, name, archive_name);
				record.header_offset = field.take(record.header_offset, name, archive_name);
			}
			records.push_back(record);
			at = next;
		}
		// Sorted for the binary search in find. Records that share an offset keep their directory
		// order, so find returns the first listed.
		std::stable_sort(records.begin(), records.end(),
			[](const Record &a, const Record &b) { return a.header_offset < b.header_offset; });
	}

	const ZipCentralDirectory::Record *ZipCentralDirectory::find(std::uint32_t header_offset) const
	{
		const auto found = std::lower_bound(records.begin(), records.end(), header_offset,
			[](const Record &record, std::uint32_t offset) { return record.header_offset < offset; });
		// The pointer leads into records, so it must not outlive this object; it is null when no
		// record has exactly that offset.
		return found != records.end() && found->header_offset == header_offset ? &*found : nullptr;
	}

	std::wstring ZipCentralDirectory::read_name(BasicLoader &loader, const Record &record)
	{
		loader.set_position(record.name_position);
		return loader.read_string(record.name_length);
	}
}
