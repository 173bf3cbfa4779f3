#pragma once

#include "loamwick/fs/abstract_archive.hpp"
#include "loamwick/fs/basic_loader.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace loamwick
{
	/// Reads the zip file of a zip archive.
	class ZipLoader : public BasicLoader
	{
	public:
		using BasicLoader::BasicLoader;
	};

	/// The files of one zip file, indexed once by a walk over the local headers; entries whose
	/// sizes follow their data (general-purpose bit 3) take them from the central directory.
	class ZipArchive : public AbstractArchive
	{
	public:
		struct Entry
		{
			std::wstring name;
			std::uint32_t crc = 0;
			std::uint32_t compressed_size = 0;
			std::uint32_t uncompressed_size = 0;
			/// Position of the entry data in the zip file.
			std::uint32_t offset = 0;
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

		const std::unordered_map<std::wstring, Entry> &get_entries() const noexcept
		{
			return entries;
		}

	private:
		struct DescribedSizes;

		bool load_header();
		void load_central_directory();
		const DescribedSizes &get_described_sizes(std::uint32_t header_offset,
			const std::wstring &entry_name);
		void skip_data_descriptor();

		ZipLoader loader;
		std::unordered_map<std::wstring, Entry> entries;
		/// Sizes from the central directory by local header offset, read on the first bit 3 entry.
		std::unique_ptr<std::unordered_map<std::uint32_t, DescribedSizes>> central_directory;
	};

	class ZipArchiveFactory : public AbstractArchiveFactory
	{
	public:
		std::shared_ptr<AbstractArchive> create_archive(const std::wstring &path) override;
		std::wstring get_name() const override { return L"zip"; }
	};
}
