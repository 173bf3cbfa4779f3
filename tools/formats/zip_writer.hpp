#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loamwick::formats
{
	/// One entry as it goes into the zip file. Everything a reader relies on can be set, so that
	/// tests can build broken and hostile archives as easily as sound ones.
	struct ZipEntry
	{
		/// Written byte for byte: may hold any byte, a NUL included.
		std::string name{};
		/// The uncompressed bytes.
		std::string content{};
		/// 0 stores, 8 deflates; any other number writes the content unchanged under that number.
		std::uint16_t method = 0;
		/// General-purpose bit 3: zero CRC and sizes in the local header, a data descriptor after
		/// the data; the central directory holds the real values.
		bool sizes_after_data = false;
		/// Whether the data descriptor starts with its optional signature.
		bool descriptor_signature = true;
		/// Further general-purpose bits, added to bit 3.
		std::uint16_t flags = 0;
		std::string extra{};
		/// Written as the entry data in place of the encoded content.
		std::optional<std::string> data{};
		/// Written in place of the true values everywhere they appear.
		std::optional<std::uint32_t> crc{};
		std::optional<std::uint32_t> compressed_size{};
		std::optional<std::uint32_t> uncompressed_size{};
		/// Zip64: 0xFFFFFFFF for both sizes (and the header offset in the central directory),
		/// the true values in a Zip64 extended-information field in front of the extra field,
		/// and 8-byte sizes in the data descriptor.
		bool zip64 = false;
		/// Written in the Zip64 field in place of the true sizes.
		std::optional<std::uint64_t> zip64_compressed_size{};
		std::optional<std::uint64_t> zip64_uncompressed_size{};
		/// Bytes after the entry data and its descriptor that no header accounts for.
		std::string after_data{};
	};

	/// Builds a zip file in memory: local headers with their data, then the central directory and
	/// the end record.
	class ZipWriter
	{
	public:
		ZipWriter &add(ZipEntry entry);
		ZipWriter &add_stored(std::string name, std::string content);
		ZipWriter &add_deflated(std::string name, std::string content);
		ZipWriter &set_comment(std::string text);
		/// Writes a Zip64 end of central directory record and its locator, and 0xFFFF and
		/// 0xFFFFFFFF in the end record's counts, size and offset. directory_offset replaces the
		/// true offset in the Zip64 record.
		ZipWriter &set_zip64_end(std::optional<std::uint64_t> directory_offset = std::nullopt);

		/// The complete zip file.
		std::string bytes() const;
		/// Only the local headers and their data, as a file cut off before its central directory.
		std::string local_bytes() const;
		void write_file(const std::filesystem::path &path) const;

	private:
		struct Written
		{
			std::string local;
			std::string central;
		};

		Written write() const;

		std::vector<ZipEntry> entries;
		std::string comment{};
		bool zip64_end = false;
		std::optional<std::uint64_t> zip64_directory_offset{};
	};

	/// Raw deflate data (no zlib or gzip header), as zip entries hold it.
	std::string deflate_raw(std::string_view content);
	/// Raw deflate data that inflates to that many MiB of zeros, about a thousandth of that in
	/// size, made without deflating them all: the stuff of zip bombs.
	std::string deflate_raw_zeros(std::uint32_t mebibytes);
	std::uint32_t crc32_of(std::string_view content);
}
