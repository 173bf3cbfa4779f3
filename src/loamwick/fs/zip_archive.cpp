#include "loamwick/fs/zip_archive.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/zip_source.hpp"

#include <algorithm>
#include <vector>

namespace loamwick
{
	namespace
	{
		constexpr std::uint32_t local_header_signature = 0x04034B50;
		constexpr std::uint32_t central_header_signature = 0x02014B50;
		constexpr std::uint32_t end_of_central_directory_signature = 0x06054B50;
		constexpr std::uint32_t data_descriptor_signature = 0x08074B50;
		constexpr std::uint16_t sizes_after_data_flag = 0x0008;
		constexpr std::uint32_t end_record_size = 22;
		constexpr std::uint32_t max_comment_size = 0xFFFF;

		std::uint32_t little_endian_at(const std::vector<std::uint8_t> &bytes, std::size_t at,
			std::size_t size)
		{
			std::uint32_t value = 0;
			for (std::size_t i = size; i > 0; --i)
			{
				value = (value << 8) | bytes[at + i - 1];
			}
			return value;
		}

		/// The zip file stays open for reads on demand; between them it keeps none of its bytes.
		struct ReadAheadDrop
		{
			DataSource &source;
			~ReadAheadDrop() { source.drop_read_ahead(); }
		};
	}

	struct ZipArchive::DescribedSizes
	{
		std::uint32_t crc = 0;
		std::uint32_t compressed_size = 0;
		std::uint32_t uncompressed_size = 0;
	};

	ZipArchive::ZipArchive(std::shared_ptr<DataSource> zip_file) : loader(std::move(zip_file))
	{
		const ReadAheadDrop drop{*loader.get_data_source()};
		loader.set_position(0);
		while (load_header())
		{
		}
	}

	ZipArchive::~ZipArchive() = default;

	bool ZipArchive::load_header()
	{
		const std::uint32_t header_offset = loader.get_position();
		if (loader.read_uint32() != local_header_signature)
		{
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
		loader.skip(extra_length);
		entry.offset = loader.get_position();
		entry.deflated = method == 8;
		if ((flags & sizes_after_data_flag) != 0)
		{
			const DescribedSizes &sizes = get_described_sizes(header_offset, entry.name);
			entry.crc = sizes.crc;
			entry.compressed_size = sizes.compressed_size;
			entry.uncompressed_size = sizes.uncompressed_size;
			loader.skip(entry.compressed_size);
			skip_data_descriptor();
		}
		else
		{
			loader.skip(entry.compressed_size);
		}
		if (method != 0 && method != 8)
		{
			throw io_error(format_message(L"Unsupported compression method %1% in zip file '%2%'.",
							   method, get_name()),
				__FILE__, "loamwick::ZipArchive::load_header", __LINE__);
		}
		entries.try_emplace(entry.name, std::move(entry));
		return true;
	}

	void ZipArchive::skip_data_descriptor()
	{
		// CRC-32 and both sizes, after a signature that most tools write and the format allows
		// to leave out.
		if (loader.read_uint32() == data_descriptor_signature)
		{
			loader.skip(12);
			return;
		}
		loader.skip(8);
	}

	const ZipArchive::DescribedSizes &ZipArchive::get_described_sizes(std::uint32_t header_offset,
		const std::wstring &entry_name)
	{
		if (!central_directory)
		{
			const std::uint32_t walk_position = loader.get_position();
			load_central_directory();
			loader.set_position(walk_position);
		}
		const auto found = central_directory->find(header_offset);
		if (found == central_directory->end())
		{
			throw io_error(format_message(L"Can`t find the sizes of file '%1%' in the central "
											L"directory of zip file '%2%'.",
							   entry_name, get_name()),
				__FILE__, "loamwick::ZipArchive::get_described_sizes", __LINE__);
		}
		return found->second;
	}

	void ZipArchive::load_central_directory()
	{
		central_directory = std::make_unique<std::unordered_map<std::uint32_t, DescribedSizes>>();
		const std::uint32_t size = loader.get_size();
		const std::uint32_t tail_size = std::min(size, end_record_size + max_comment_size);
		const std::uint32_t tail_start = size - tail_size;
		std::vector<std::uint8_t> tail(tail_size);
		loader.set_position(tail_start);
		loader.read_bytes(tail.data(), tail_size);

		// The end record is the last signature whose comment reaches no further than the file.
		std::size_t end_record = tail_size;
		for (std::size_t at = tail_size >= end_record_size ? tail_size - end_record_size + 1 : 0;
			 at-- > 0;)
		{
			if (little_endian_at(tail, at, 4) == end_of_central_directory_signature &&
				at + end_record_size + little_endian_at(tail, at + 20, 2) <= tail_size)
			{
				end_record = at;
				break;
			}
		}
		if (end_record == tail_size)
		{
			throw io_error(format_message(L"Zip file '%1%' keeps sizes after entry data but has no "
											L"central directory.",
							   get_name()),
				__FILE__, "loamwick::ZipArchive::load_central_directory", __LINE__);
		}
		const std::uint64_t directory_size = little_endian_at(tail, end_record + 12, 4);
		const std::uint64_t directory_start = little_endian_at(tail, end_record + 16, 4);
		const std::uint64_t directory_end = directory_start + directory_size;
		if (directory_end > tail_start + end_record)
		{
			throw io_error(format_message(L"Zip file '%1%' has a central directory that lies "
											L"outside the file.",
							   get_name()),
				__FILE__, "loamwick::ZipArchive::load_central_directory", __LINE__);
		}

		loader.set_position(static_cast<std::uint32_t>(directory_start));
		while (loader.get_position() < directory_end &&
			loader.read_uint32() == central_header_signature)
		{
			loader.skip(12);
			DescribedSizes sizes;
			sizes.crc = loader.read_uint32();
			sizes.compressed_size = loader.read_uint32();
			sizes.uncompressed_size = loader.read_uint32();
			const std::uint32_t name_length = loader.read_uint16();
			const std::uint32_t extra_length = loader.read_uint16();
			const std::uint32_t comment_length = loader.read_uint16();
			loader.skip(8);
			const std::uint32_t header_offset = loader.read_uint32();
			loader.skip(name_length + extra_length + comment_length);
			central_directory->try_emplace(header_offset, sizes);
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
									 get_name()),
				__FILE__, "loamwick::ZipArchive::get_file", __LINE__);
		}
		const Entry &entry = found->second;
		const ReadAheadDrop drop{*loader.get_data_source()};
		loader.set_position(entry.offset);
		// The walk has already stepped over these bytes, so they lie inside the file.
		std::vector<std::uint8_t> data(entry.compressed_size);
		loader.read_bytes(data.data(), entry.compressed_size);
		return std::make_shared<ZipSource>(name, get_name(), data, entry.uncompressed_size,
			entry.deflated, entry.crc);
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
