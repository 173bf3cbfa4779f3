#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace loamwick
{
	class BasicLoader;

	/// The central directory at the end of a zip file: one record per entry with the place of
	/// its local header and the sizes the directory gives it. Found through the end record, and
	/// through the Zip64 end record when a locator stands before the end record.
	class ZipCentralDirectory
	{
	public:
		/// What the central directory says of one entry.
		struct Record
		{
			/// Where the entry's local header begins.
			std::uint32_t header_offset = 0;
			/// The CRC-32 of the uncompressed bytes.
			std::uint32_t crc = 0;
			/// The bytes stored in the zip file.
			std::uint32_t compressed_size = 0;
			/// The bytes of the entry once inflated.
			std::uint32_t uncompressed_size = 0;
			/// Where the entry's name lies in the zip file: names are read for messages only.
			std::uint32_t name_position = 0;
			/// The length of the entry's name in bytes.
			std::uint16_t name_length = 0;
		};

		/// Whether and how the end record was found.
		enum class StatusType
		{
			found,
			/// No end record in the last 64 KiB of the file.
			missing,
			/// The end record places the directory beyond the file or over the end record.
			outside_the_file
		};

		/// Reads the directory of the loader's zip file, moving its position. Records are read
		/// as far as the directory and the file reach; a record cut off ends them.
		ZipCentralDirectory(BasicLoader &loader, const std::wstring &archive_name);

		/// Whether the directory was found; without it there are no records.
		StatusType get_status() const noexcept { return status; }
		/// Ordered by header offset; records of one offset in directory order.
		const std::vector<Record> &get_records() const noexcept { return records; }
		/// The first record of the local header at that offset; null when there is none.
		const Record *find(std::uint32_t header_offset) const;
		/// The name of the record's entry, read from the zip file for a message.
		static std::wstring read_name(BasicLoader &loader, const Record &record);

	private:
		struct Place
		{
			std::uint64_t start = 0;
			std::uint64_t size = 0;
			/// Where the records must end: the Zip64 end record or the end record.
			std::uint64_t limit = 0;
			/// A locator that points at no Zip64 end record inside the file.
			bool misplaced = false;
		};

		/// Where the end record places the directory; false when there is no end record.
		bool locate(BasicLoader &loader, const std::wstring &archive_name, Place &place) const;
		/// The Zip64 end record's place for the directory, when a locator points at one.
		bool locate_zip64(BasicLoader &loader, const std::wstring &archive_name,
			std::uint32_t end_record, Place &place) const;
		void read_records(BasicLoader &loader, const std::wstring &archive_name, const Place &place);

		StatusType status = StatusType::missing;
		std::vector<Record> records;
	};
}
