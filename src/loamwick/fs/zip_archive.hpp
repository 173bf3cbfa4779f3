#pragma once

#include "loamwick/fs/abstract_archive.hpp"
#include "loamwick/fs/basic_loader.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace loamwick
{
	class ZipCentralDirectory;

	/// Reads the zip file of a zip archive.
	class ZipLoader : public BasicLoader
	{
	public:
		/// Reads the zip file from where its source stands.
		using BasicLoader::BasicLoader;
	};

	/// The files of one zip file, indexed once by a walk over the local headers; entries whose
	/// sizes follow their data (general-purpose bit 3) take them from the central directory.
	/// Zip64 sizes and descriptors are read; zip files of 4 GiB or more are not supported. An
	/// entry of the central directory that the walk does not reach fails the archive: entries
	/// never go missing without a word.
	class ZipArchive : public AbstractArchive
	{
	public:
		/// One file of the archive as its local header describes it.
		struct Entry
		{
			/// The name as stored, "/" between folders.
			std::wstring name;
			/// The CRC-32 of the uncompressed bytes.
			std::uint32_t crc = 0;
			/// The bytes stored in the zip file.
			std::uint32_t compressed_size = 0;
			/// The bytes of the file once inflated.
			std::uint32_t uncompressed_size = 0;
			/// Position of the entry data in the zip file.
			std::uint32_t offset = 0;
			/// Stored with deflate; otherwise stored as it is.
			bool deflated = false;
		};

		/// zip_file positioned at 0; the archive keeps it open and reads entries from it.
		explicit ZipArchive(std::shared_ptr<DataSource> zip_file);
		~ZipArchive() override;

		/// Exact, case-sensitive match of the name as stored.
		bool has_file(const std::wstring &name) const override;
		std::shared_ptr<DataSource> get_file(const std::wstring &name) override;
		std::wstring get_type_name() const override { return L"zip"; }
		/// The full name of the zip file's source.
		std::wstring get_name() const override;

		/// Every file of the archive by its name.
		const std::unordered_map<std::wstring, Entry> &get_entries() const noexcept
		{
			return entries;
		}

	private:
		bool load_header();
		/// The directory of the zip file, read on first use; the position is kept.
		const ZipCentralDirectory &get_central_directory();
		void take_described_sizes(std::uint32_t header_offset, Entry &entry);
		void skip_data_descriptor(const Entry &entry, bool zip64);
		void check_every_entry_reached();

		ZipLoader loader;
		std::unordered_map<std::wstring, Entry> entries;
		/// What the walk needs of the directory, read on first use and dropped after the walk.
		std::unique_ptr<ZipCentralDirectory> central_directory;
		/// The offsets of the local headers the walk read, in ascending order, and where it ended.
		std::vector<std::uint32_t> reached_headers;
		std::uint32_t walk_end = 0;
	};

	/// Makes the "zip" archives of "config.xml".
	class ZipArchiveFactory : public AbstractArchiveFactory
	{
	public:
		/// The zip archive in the file at path; a file that cannot be opened or read as a zip fails
		/// with io_error.
		std::shared_ptr<AbstractArchive> create_archive(const std::wstring &path) override;
		std::wstring get_name() const override { return L"zip"; }
	};
}
