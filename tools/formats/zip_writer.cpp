#include "formats/zip_writer.hpp"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace loamwick::formats
{
	namespace
	{
		constexpr std::uint16_t sizes_after_data_flag = 0x0008;
		constexpr std::uint16_t version = 20;
		constexpr std::uint16_t dos_date_1980_01_01 = 0x0021;

		void put16(std::string &out, std::uint32_t value)
		{
			out += static_cast<char>(value & 0xFF);
			out += static_cast<char>((value >> 8) & 0xFF);
		}

		void put32(std::string &out, std::uint32_t value)
		{
			put16(out, value & 0xFFFF);
			put16(out, value >> 16);
		}

		std::string encode(const ZipEntry &entry)
		{
			if (entry.data)
			{
				return *entry.data;
			}
			return entry.method == 8 ? deflate_raw(entry.content) : entry.content;
		}
	}

	std::string deflate_raw(std::string_view content)
	{
		z_stream stream{};
		if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9,
				Z_DEFAULT_STRATEGY) != Z_OK)
		{
			throw std::runtime_error("deflateInit2 failed");
		}
		std::string out(deflateBound(&stream, content.size()), '\0');
		stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.data()));
		stream.avail_in = static_cast<uInt>(content.size());
		stream.next_out = reinterpret_cast<Bytef *>(out.data());
		stream.avail_out = static_cast<uInt>(out.size());
		const int result = deflate(&stream, Z_FINISH);
		out.resize(stream.total_out);
		deflateEnd(&stream);
		if (result != Z_STREAM_END)
		{
			throw std::runtime_error("deflate did not finish");
		}
		return out;
	}

	std::uint32_t crc32_of(std::string_view content)
	{
		return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0),
			reinterpret_cast<const Bytef *>(content.data()), static_cast<uInt>(content.size())));
	}

	ZipWriter &ZipWriter::add(ZipEntry entry)
	{
		entries.push_back(std::move(entry));
		return *this;
	}

	ZipWriter &ZipWriter::add_stored(std::string name, std::string content)
	{
		return add(ZipEntry{.name = std::move(name), .content = std::move(content)});
	}

	ZipWriter &ZipWriter::add_deflated(std::string name, std::string content)
	{
		return add(ZipEntry{.name = std::move(name), .content = std::move(content), .method = 8});
	}

	ZipWriter &ZipWriter::set_comment(std::string text)
	{
		comment = std::move(text);
		return *this;
	}

	ZipWriter::Written ZipWriter::write() const
	{
		Written out;
		for (const auto &entry : entries)
		{
			const std::string data = encode(entry);
			const std::uint32_t crc = entry.crc.value_or(crc32_of(entry.content));
			const auto compressed =
				entry.compressed_size.value_or(static_cast<std::uint32_t>(data.size()));
			const auto uncompressed =
				entry.uncompressed_size.value_or(static_cast<std::uint32_t>(entry.content.size()));
			const std::uint16_t flags =
				entry.flags | (entry.sizes_after_data ? sizes_after_data_flag : 0);
			const auto header_offset = static_cast<std::uint32_t>(out.local.size());

			auto &local = out.local;
			put32(local, 0x04034B50);
			put16(local, version);
			put16(local, flags);
			put16(local, entry.method);
			put16(local, 0);
			put16(local, dos_date_1980_01_01);
			put32(local, entry.sizes_after_data ? 0 : crc);
			put32(local, entry.sizes_after_data ? 0 : compressed);
			put32(local, entry.sizes_after_data ? 0 : uncompressed);
			put16(local, static_cast<std::uint32_t>(entry.name.size()));
			put16(local, static_cast<std::uint32_t>(entry.extra.size()));
			local += entry.name;
			local += entry.extra;
			local += data;
			if (entry.sizes_after_data)
			{
				if (entry.descriptor_signature)
				{
					put32(local, 0x08074B50);
				}
				put32(local, crc);
				put32(local, compressed);
				put32(local, uncompressed);
			}

			auto &central = out.central;
			put32(central, 0x02014B50);
			put16(central, version);
			put16(central, version);
			put16(central, flags);
			put16(central, entry.method);
			put16(central, 0);
			put16(central, dos_date_1980_01_01);
			put32(central, crc);
			put32(central, compressed);
			put32(central, uncompressed);
			put16(central, static_cast<std::uint32_t>(entry.name.size()));
			put16(central, static_cast<std::uint32_t>(entry.extra.size()));
			put16(central, 0); // comment length
			put16(central, 0); // disk number
			put16(central, 0); // internal attributes
			put32(central, 0); // external attributes
			put32(central, header_offset);
			central += entry.name;
			central += entry.extra;
		}
		return out;
	}

	std::string ZipWriter::bytes() const
	{
		const Written written = write();
		std::string out = written.local + written.central;
		const auto count = static_cast<std::uint32_t>(entries.size());
		put32(out, 0x06054B50);
		put16(out, 0);
		put16(out, 0);
		put16(out, count);
		put16(out, count);
		put32(out, static_cast<std::uint32_t>(written.central.size()));
		put32(out, static_cast<std::uint32_t>(written.local.size()));
		put16(out, static_cast<std::uint32_t>(comment.size()));
		out += comment;
		return out;
	}

	std::string ZipWriter::local_bytes() const
	{
		return write().local;
	}

	void ZipWriter::write_file(const std::filesystem::path &path) const
	{
		std::ofstream file(path, std::ios::binary | std::ios::trunc);
		const std::string data = bytes();
		file.write(data.data(), static_cast<std::streamsize>(data.size()));
		if (!file)
		{
			throw std::runtime_error("can't write " + path.string());
		}
	}
}
