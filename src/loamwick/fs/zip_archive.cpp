/*
 * Indexes a zip file by stepping from one local header to the next, then opens entries by their
 * stored offset. load_header records an entry and moves past its data; when the sizes follow the
 * data, it takes them from the central directory, which is loaded when first needed. After the
 * walk, each record of a directory that was found must match a header that was reached, or
 * construction fails. Walk and lookups share one loader, so its position has to be set before a
 * lookup reads.
 */
#include "loamwick/fs/zip_archive.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/little_endian.hpp"
#include "loamwick/fs/zip64_field.hpp"
#include "loamwick/fs/zip_central_directory.hpp"
#include "loamwick/fs/zip_source.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace loamwick
{
	namespace
	{
		constexpr std::uint32_t local_header_signature = 0x04034B50;
		constexpr std::uint32_t data_descriptor_signature = 0x08074B50;
		constexpr std::uint16_t sizes_after_data_flag = 0x0008;

		/// The zip file stays open for reads on demand; between them it keeps none of its bytes.
		struct ReadAheadDrop
		{
			DataSource &source;
			// Runs when an exception leaves the scope, too.
			~ReadAheadDrop() { source.drop_read_ahead(); }
		};
	}

	ZipArchive::ZipArchive(std::shared_ptr<DataSource> zip_file) : loader(std::move(zip_file))
	{
		const ReadAheadDrop drop{*loader.get_data_source()};
		loader.set_position(0);
		while (load_header())
		{
		}
		// Needs both the directory and the reached offsets, so it comes before they are let go.
		check_every_entry_reached();
		central_directory.reset();
		reached_headers = {};
	}

	// Defined here, where ZipCentralDirectory is a complete type, as the unique_ptr needs to
	// delete it.
	ZipArchive::~ZipArchive() = default;

	bool ZipArchive::load_header()
	{
		const std::uint32_t header_offset = loader.get_position();
		if (loader.read_uint32() != local_header_signature)
		{
			// Any other signature ends the walk without an error, the usual one being that of the
			// central directory's first record; walk_end serves the message of
			// check_every_entry_reached.
			walk_end = header_offset;
			return false;
		}
		loader.skip(2);
		const std::uint16_t flags = loader.read_uint16();
		const std::uint16_t method = loader.read_uint16();
		loader.skip(4);
		Entry entry;
		entry.crc = loader.read_uint32();
		entry.compressed_size = loader.read_uint32();
		entry.uncompressed_size = loader.read_uint32();
		const std::uint16_t name_length = loader.read_uint16();
		const std::uint16_t extra_length = loader.read_uint16();
		entry.name = loader.read_string(name_length);
		const bool sizes_after_data = (flags & sizes_after_data_flag) != 0;
		// The extra field matters only for Zip64 sizes and descriptors; most entries skip it.
		std::vector<std::uint8_t> extra;
		if (sizes_after_data || entry.compressed_size == Zip64Field::in_field ||
			entry.uncompressed_size == Zip64Field::in_field)
		{
			extra.resize(extra_length);
			loader.read_bytes(extra.data(), extra_length);
		}
		else
		{
			loader.skip(extra_length);
		}
		// Views extra, which has to stay alive and unchanged while zip64 is used. With extra left
		// empty no field is found, and take returns the header's sizes.
		Zip64Field zip64(extra);
		entry.offset = loader.get_position();
		entry.deflated = method == 8;
		if (sizes_after_data)
		{
			// The loader still stands at the entry data afterwards, since loading the directory
			// restores the position; the skip below starts from there.
			take_described_sizes(header_offset, entry);
			loader.skip(entry.compressed_size);
			skip_data_descriptor(entry, zip64.is_present());
		}
		else
		{
			const std::wstring &archive_name = loader.get_full_name();
			// Uncompressed size first: that is the order of the Zip64 values, not of the header.
			entry.uncompressed_size = zip64.take(entry.uncompressed_size, entry.name, archive_name);
			entry.compressed_size = zip64.take(entry.compressed_size, entry.name, archive_name);
			loader.skip(entry.compressed_size);
		}
		if (method != 0 && method != 8)
		{
			throw io_error(format_message(L"Unsupported compression method %1% in zip file '%2%'.",
							   method, get_name()));
		}
		// Offsets grow along the walk, so the list is already sorted for the binary search later.
		reached_headers.push_back(header_offset);
		// The first entry of a name is kept and a later duplicate is ignored, though its header
		// still counts as reached.
		entries.try_emplace(entry.name, std::move(entry));
		return true;
	}

	void ZipArchive::skip_data_descriptor(const Entry &entry, bool zip64)
	{
		// CRC-32 and both sizes, after a signature that most tools write and the format allows
		// to leave out; the sizes take 8 bytes each in a Zip64 descriptor, which entries with a
		// Zip64 field should have and some writers give others too. The layout whose values are
		// the entry's is the one it has.
		struct Layout
		{
			bool signature;
			bool wide;
		};
		// The order matters when two layouts match. An empty file whose deflate data takes 2 bytes
		// has a wide descriptor with 2 and 0 in 8 bytes each; read as narrow, it gives 2 and then
		// the zero upper half, which matches too but ends 8 bytes early. Entries with a Zip64
		// field therefore try the wide layouts first.
		const Layout narrow_first[] = {{true, false}, {false, false}, {true, true}, {false, true}};
		const Layout wide_first[] = {{true, true}, {false, true}, {true, false}, {false, false}};
		// 24 bytes hold the longest layout: signature 4, CRC 4 and two sizes of 8. Near the end of
		// the file fewer are read and the rest stay zero.
		std::array<std::uint8_t, 24> bytes{};
		const std::uint32_t start = loader.get_position();
		loader.read_bytes(bytes.data(), std::min<std::uint32_t>(bytes.size(), loader.get_bytes_left()));
		loader.set_position(start);
		auto value_at = [&bytes](std::size_t at, std::size_t size) {
			return little_endian(std::span<const std::uint8_t>(bytes).subspan(at, size));
		};
		for (const Layout &layout : zip64 ? wide_first : narrow_first)
		{
			const std::size_t crc_at = layout.signature ? 4 : 0;
			const std::size_t size = layout.wide ? 8 : 4;
			if ((!layout.signature || value_at(0, 4) == data_descriptor_signature) &&
				value_at(crc_at, 4) == entry.crc &&
				value_at(crc_at + 4, size) == entry.compressed_size &&
				value_at(crc_at + 4 + size, size) == entry.uncompressed_size)
			{
				loader.skip(static_cast<std::uint32_t>(crc_at + 4 + 2 * size));
				return;
			}
		}
		// Values that are not the entry's: the signature alone tells where the descriptor ends.
		const std::uint32_t crc_and_sizes = zip64 ? 20 : 12;
		if (loader.read_uint32() == data_descriptor_signature)
		{
			loader.skip(crc_and_sizes);
			return;
		}
		// Without a signature, the 4 bytes just read were the CRC, so 8 or 16 bytes of sizes
		// remain.
		loader.skip(crc_and_sizes - 4);
	}

	const ZipCentralDirectory &ZipArchive::get_central_directory()
	{
		if (!central_directory)
		{
			// Loading the directory moves the shared loader, and the walk must go on from where it
			// was.
			const std::uint32_t walk_position = loader.get_position();
			central_directory = std::make_unique<ZipCentralDirectory>(loader, get_name());
			loader.set_position(walk_position);
		}
		return *central_directory;
	}

	void ZipArchive::take_described_sizes(std::uint32_t header_offset, Entry &entry)
	{
		const ZipCentralDirectory &directory = get_central_directory();
		if (directory.get_status() == ZipCentralDirectory::StatusType::missing)
		{
			throw io_error(format_message(L"Zip file '%1%' keeps sizes after entry data but has no "
											L"central directory.",
							   get_name()));
		}
		if (directory.get_status() == ZipCentralDirectory::StatusType::outside_the_file)
		{
			throw io_error(format_message(L"Zip file '%1%' has a central directory that lies "
											L"outside the file.",
							   get_name()));
		}
		const ZipCentralDirectory::Record *record = directory.find(header_offset);
		if (record == nullptr)
		{
			throw io_error(format_message(L"Can`t find the sizes of file '%1%' in the central "
											L"directory of zip file '%2%'.",
							   entry.name, get_name()));
		}
		entry.crc = record->crc;
		entry.compressed_size = record->compressed_size;
		entry.uncompressed_size = record->uncompressed_size;
	}

	void ZipArchive::check_every_entry_reached()
	{
		const ZipCentralDirectory &directory = get_central_directory();
		// Without a readable directory there is nothing to hold the walk against; such files
		// are read as far as their local headers go.
		if (directory.get_status() != ZipCentralDirectory::StatusType::found)
		{
			return;
		}
		for (const auto &record : directory.get_records())
		{
			// Offsets are compared and not names, so an entry left out of the index as a duplicate
			// still passes.
			if (!std::binary_search(reached_headers.begin(), reached_headers.end(),
					record.header_offset))
			{
				throw io_error(format_message(L"Can`t reach file '%1%' of the central directory of "
												L"zip file '%2%': its local headers end at offset "
												L"%3%.",
								   ZipCentralDirectory::read_name(loader, record), get_name(),
								   walk_end));
			}
		}
	}

	bool ZipArchive::has_file(const std::wstring &name) const
	{
		return entries.find(name) != entries.end();
	}

	std::shared_ptr<DataSource> ZipArchive::get_file(const std::wstring &name)
	{
		const auto found = entries.find(name);
		if (found == entries.end())
		{
			throw file_not_found(format_message(L"Can`t find file '%1%' in zip file '%2%'.", name,
									 get_name()));
		}
		const Entry &entry = found->second;
		const ReadAheadDrop drop{*loader.get_data_source()};
		// ZipSource gets no offset, so the source has to stand at the entry data before it is
		// built.
		loader.set_position(entry.offset);
		// The walk has already stepped over these bytes, so they lie inside the file.
		return std::make_shared<ZipSource>(name, get_name(), *loader.get_data_source(),
			entry.compressed_size, entry.uncompressed_size, entry.deflated, entry.crc);
	}

	std::wstring ZipArchive::get_name() const
	{
		return loader.get_full_name();
	}

	std::shared_ptr<AbstractArchive> ZipArchiveFactory::create_archive(const std::wstring &path)
	{
		return std::make_shared<ZipArchive>(std::make_shared<FileSource>(path));
	}
}
