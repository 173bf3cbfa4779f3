/*
 * Builds zip archives in memory and hands them out as a byte string or writes them to disk.
 * Entries collect through the chained adders, and nothing is encoded until output is asked for;
 * then write() turns them, in the order they were added, into two buffers, one of local headers
 * with data and one for the central directory. bytes() joins the two and appends the end records,
 * whose offsets rely on that layout. Output methods are const and start afresh on each call, so a
 * writer can be asked again after more entries are added. The free functions wrap zlib for raw
 * deflate data and checksums.
 */
#include "formats/zip_writer.hpp"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace loamwick::formats
{
	namespace
	{
		constexpr std::uint16_t sizes_after_data_flag = 0x0008;
		// Versions are written as ten times the number, so 20 means 2.0 and 45 means 4.5.
		constexpr std::uint16_t version = 20;
		constexpr std::uint16_t zip64_version = 45;
		// A 32-bit field with all bits set sends the reader to the Zip64 field for the real value.
		constexpr std::uint32_t in_zip64_field = 0xFFFFFFFF;
		// Year minus 1980 in the top seven bits, then month and day: 0 << 9 | 1 << 5 | 1 = 0x0021.
		// A fixed date keeps the output independent of when it is made.
		constexpr std::uint16_t dos_date_1980_01_01 = 0x0021;

		// Low byte first, whatever the byte order of the host. Only the low 16 bits are kept:
		// 0x12345 goes out as 45 23.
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

		void put64(std::string &out, std::uint64_t value)
		{
			put32(out, static_cast<std::uint32_t>(value));
			put32(out, static_cast<std::uint32_t>(value >> 32));
		}

		/// The extended-information field: the values in their fixed order.
		std::string zip64_field(std::initializer_list<std::uint64_t> values)
		{
			std::string field;
			put16(field, 0x0001);
			// The length counts the values alone, not the four bytes of tag and length: 16 for the
			// two sizes, 24 with the header offset.
			put16(field, static_cast<std::uint32_t>(values.size() * 8));
			for (const auto value : values)
			{
				put64(field, value);
			}
			return field;
		}

		// A set data string wins even when it is empty, because the optional is tested and not its
		// length. write() still takes the checksum and uncompressed size from the content.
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
		// Negative window bits ask zlib for raw deflate data, without its header and trailing
		// checksum.
		if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9,
				Z_DEFAULT_STRATEGY) != Z_OK)
		{
			throw std::runtime_error("deflateInit2 failed");
		}
		// The bound is the worst case for this stream's settings, so it can be asked for only
		// after the initialisation; with that much room a single finishing call is enough.
		std::string out(deflateBound(&stream, content.size()), '\0');
		stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.data()));
		stream.avail_in = static_cast<uInt>(content.size());
		stream.next_out = reinterpret_cast<Bytef *>(out.data());
		stream.avail_out = static_cast<uInt>(out.size());
		const int result = deflate(&stream, Z_FINISH);
		out.resize(stream.total_out);
		// Ends the stream before the result is judged, so zlib's memory is released on the
		// throwing path too.
		deflateEnd(&stream);
		if (result != Z_STREAM_END)
		{
			throw std::runtime_error("deflate did not finish");
		}
		return out;
	}

	std::string deflate_raw_zeros(std::uint32_t mebibytes)
	{
		// A full flush ends a block on a byte boundary and forgets the window, so one deflated
		// MiB of zeros stands alone and repeats as often as needed before the final block.
		z_stream stream{};
		if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9,
				Z_DEFAULT_STRATEGY) != Z_OK)
		{
			throw std::runtime_error("deflateInit2 failed");
		}
		const std::string zeros(1024 * 1024, '\0');
		// The bound is meant for a finishing call, and a full flush adds a marker of its own, so
		// the buffer gets some bytes more.
		std::string piece(deflateBound(&stream, zeros.size()) + 64, '\0');
		// Each call continues the same stream but writes from the start of piece again, so the
		// result is copied out before the next call overwrites it.
		auto run = [&](const std::string &input, int flush) {
			stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
			stream.avail_in = static_cast<uInt>(input.size());
			stream.next_out = reinterpret_cast<Bytef *>(piece.data());
			stream.avail_out = static_cast<uInt>(piece.size());
			const int result = deflate(&stream, flush);
			if (result != Z_OK && result != Z_STREAM_END)
			{
				throw std::runtime_error("deflate failed");
			}
			return piece.substr(0, piece.size() - stream.avail_out);
		};
		const std::string mebibyte = run(zeros, Z_FULL_FLUSH);
		// With no input left, finishing gives only the closing block. It has to come after the
		// flush, which has already put out all the zeros.
		const std::string last = run(std::string(), Z_FINISH);
		deflateEnd(&stream);
		std::string out;
		out.reserve(mebibyte.size() * mebibytes + last.size());
		// For 3 the result is the piece three times and then the closing block; for 0 it is the
		// closing block alone, which inflates to nothing.
		for (std::uint32_t i = 0; i < mebibytes; ++i)
		{
			out += mebibyte;
		}
		return out + last;
	}

	std::uint32_t crc32_of(std::string_view content)
	{
		// The inner call with a null pointer returns zlib's starting value for a checksum.
		return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0),
			reinterpret_cast<const Bytef *>(content.data()), static_cast<uInt>(content.size())));
	}

	// Entries are neither checked nor merged: adding a name twice writes two entries.
	ZipWriter &ZipWriter::add(ZipEntry entry)
	{
		entries.push_back(std::move(entry));
		return *this;
	}

	ZipWriter &ZipWriter::add_stored(std::string name, std::string content)
	{
		return add(ZipEntry{.name = std::move(name), .content = std::move(content)});
	}

	// The content stays uncompressed in the entry; encode() deflates it whenever the archive is
	// written.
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
			// The checksum covers the uncompressed content, even where entry.data replaces the
			// bytes that are written.
			const std::uint32_t crc = entry.crc.value_or(crc32_of(entry.content));
			const auto compressed =
				entry.compressed_size.value_or(static_cast<std::uint32_t>(data.size()));
			const auto uncompressed =
				entry.uncompressed_size.value_or(static_cast<std::uint32_t>(entry.content.size()));
			const std::uint16_t flags =
				entry.flags | (entry.sizes_after_data ? sizes_after_data_flag : 0);
			// Must be taken before anything of this entry is appended: the central directory
			// points back to here. Local data starts the file, so the buffer's size is also the
			// file offset.
			const auto header_offset = static_cast<std::uint32_t>(out.local.size());
			// The Zip64 sizes fall back to the 32-bit ones, replacements included: a set
			// compressed_size appears here too unless zip64_compressed_size is set.
			const std::uint64_t wide_compressed = entry.zip64_compressed_size.value_or(compressed);
			const std::uint64_t wide_uncompressed =
				entry.zip64_uncompressed_size.value_or(uncompressed);
			const std::uint16_t needed = entry.zip64 ? zip64_version : version;
			const std::uint32_t local_crc = entry.sizes_after_data ? 0 : crc;
			std::uint32_t local_compressed = entry.sizes_after_data ? 0 : compressed;
			std::uint32_t local_uncompressed = entry.sizes_after_data ? 0 : uncompressed;
			std::string local_extra = entry.extra;
			std::string central_extra = entry.extra;
			if (entry.zip64)
			{
				// Replaces the zeros chosen above as well: a Zip64 entry with a descriptor has all
				// bits set here and its zeros in the extra field.
				local_compressed = local_uncompressed = in_zip64_field;
				// Sizes that follow the data are zeros here as well.
				local_extra = (entry.sizes_after_data
									  ? zip64_field({0, 0})
									  : zip64_field({wide_uncompressed, wide_compressed})) +
					entry.extra;
				central_extra =
					zip64_field({wide_uncompressed, wide_compressed, header_offset}) + entry.extra;
			}

			auto &local = out.local;
			put32(local, 0x04034B50);
			put16(local, needed);
			put16(local, flags);
			put16(local, entry.method);
			put16(local, 0);
			put16(local, dos_date_1980_01_01);
			put32(local, local_crc);
			put32(local, local_compressed);
			put32(local, local_uncompressed);
			put16(local, static_cast<std::uint32_t>(entry.name.size()));
			put16(local, static_cast<std::uint32_t>(local_extra.size()));
			local += entry.name;
			local += local_extra;
			local += data;
			if (entry.sizes_after_data)
			{
				if (entry.descriptor_signature)
				{
					put32(local, 0x08074B50);
				}
				put32(local, crc);
				if (entry.zip64)
				{
					// The descriptor puts the compressed size first, the reverse of the Zip64
					// field.
					put64(local, wide_compressed);
					put64(local, wide_uncompressed);
				}
				else
				{
					put32(local, compressed);
					put32(local, uncompressed);
				}
			}
			// The next entry's offset is read from the buffer's size, so these bytes are counted
			// and later headers are still found.
			local += entry.after_data;

			auto &central = out.central;
			put32(central, 0x02014B50);
			// Written twice: once as the version that made the entry, once as the version needed
			// to read it.
			put16(central, needed);
			put16(central, needed);
			put16(central, flags);
			put16(central, entry.method);
			put16(central, 0);
			put16(central, dos_date_1980_01_01);
			put32(central, crc);
			put32(central, entry.zip64 ? in_zip64_field : compressed);
			put32(central, entry.zip64 ? in_zip64_field : uncompressed);
			put16(central, static_cast<std::uint32_t>(entry.name.size()));
			put16(central, static_cast<std::uint32_t>(central_extra.size()));
			put16(central, 0); // comment length
			put16(central, 0); // disk number
			put16(central, 0); // internal attributes
			put32(central, 0); // external attributes
			put32(central, entry.zip64 ? in_zip64_field : header_offset);
			central += entry.name;
			central += central_extra;
		}
		return out;
	}

	std::string ZipWriter::bytes() const
	{
		const Written written = write();
		std::string out = written.local + written.central;
		auto count = static_cast<std::uint32_t>(entries.size());
		auto directory_size = static_cast<std::uint32_t>(written.central.size());
		auto directory_offset = static_cast<std::uint32_t>(written.local.size());
		if (zip64_end)
		{
			// The record follows both parts directly; its locator below needs this position, so it
			// is noted before the record is appended.
			const std::uint64_t zip64_record_offset = out.size();
			put32(out, 0x06064B50);
			// Four 2- and 4-byte fields (12 bytes) and four 8-byte ones (32) follow; the signature
			// and this size itself don't count.
			put64(out, 44); // the size of the rest of the record
			put16(out, zip64_version);
			put16(out, zip64_version);
			put32(out, 0); // this disk
			put32(out, 0); // the disk of the directory
			put64(out, count);
			put64(out, count);
			put64(out, directory_size);
			put64(out, zip64_directory_offset.value_or(directory_offset));
			put32(out, 0x07064B50);
			put32(out, 0); // the disk of the Zip64 record
			put64(out, zip64_record_offset);
			put32(out, 1); // disks in all
			// Only now, with the true values in the Zip64 record, are they replaced for the
			// ordinary end record.
			count = 0xFFFF;
			directory_size = directory_offset = in_zip64_field;
		}
		put32(out, 0x06054B50);
		put16(out, 0);
		put16(out, 0);
		put16(out, count);
		put16(out, count);
		put32(out, directory_size);
		put32(out, directory_offset);
		put16(out, static_cast<std::uint32_t>(comment.size()));
		out += comment;
		return out;
	}

	ZipWriter &ZipWriter::set_zip64_end(std::optional<std::uint64_t> directory_offset)
	{
		zip64_end = true;
		// Calling this again without an offset drops one set earlier.
		zip64_directory_offset = directory_offset;
		return *this;
	}

	std::string ZipWriter::local_bytes() const
	{
		return write().local;
	}

	void ZipWriter::write_file(const std::filesystem::path &path) const
	{
		// If the file can't be opened, the stream is already failed, the write does nothing and
		// the check below throws.
		std::ofstream file(path, std::ios::binary | std::ios::trunc);
		const std::string data = bytes();
		file.write(data.data(), static_cast<std::streamsize>(data.size()));
		if (!file)
		{
			throw std::runtime_error("can't write " + path.string());
		}
	}
}
