/*
 * Loads one zip entry into memory, from bytes already at hand or from an open zip file at its
 * current position. Each constructor wraps its source in a ZipEntryInput and passes it to fill,
 * which checks the claimed sizes, sets up the buffer, then copies a stored entry in one read or
 * feeds a deflated one to zlib in pieces. A size or inflation error leaves the constructor as an
 * io_error, so no half-filled ZipSource comes into being.
 */
#include "loamwick/fs/zip_source.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace loamwick
{
	/// The stored bytes of an entry, handed out in order: all at once or piece by piece.
	class ZipEntryInput
	{
	public:
		virtual ~ZipEntryInput() = default;
		virtual std::uint64_t get_size() const = 0;
		/// Copies the next size bytes into target.
		virtual void read_into(std::uint8_t *target, std::uint32_t size) = 0;
		/// The next bytes, at most max_size of them.
		virtual std::span<const std::uint8_t> next(std::size_t max_size) = 0;
	};

	namespace
	{
		class BytesInput : public ZipEntryInput
		{
		public:
			explicit BytesInput(std::span<const std::uint8_t> bytes) : bytes(bytes) {}
			// The bytes not yet handed out: next shrinks the view, so uncompress takes the total
			// before it asks for the first piece.
			std::uint64_t get_size() const override { return bytes.size(); }
			void read_into(std::uint8_t *target, std::uint32_t size) override
			{
				// Copies from the front without advancing, which suits the single read fill makes
				// for a stored entry. check_sizes has by then refused a size larger than the view.
				std::memcpy(target, bytes.data(), size);
			}
			std::span<const std::uint8_t> next(std::size_t max_size) override
			{
				const auto piece = bytes.first(std::min(max_size, bytes.size()));
				bytes = bytes.subspan(piece.size());
				return piece;
			}

		private:
			std::span<const std::uint8_t> bytes;
		};

		/// Reads from the zip file at its position through one small buffer.
		class FileInput : public ZipEntryInput
		{
		public:
			FileInput(DataSource &file, std::uint32_t size) : file(file), size(size), left(size) {}
			std::uint64_t get_size() const override { return size; }
			void read_into(std::uint8_t *target, std::uint32_t count) override
			{
				file.read(target, count);
				left -= count;
			}
			std::span<const std::uint8_t> next(std::size_t max_size) override
			{
				// An entry of 150,000 bytes comes out as pieces of 65,536, 65,536 and 18,928.
				const auto count = static_cast<std::uint32_t>(
					std::min<std::size_t>({max_size, left, piece_size}));
				// Allocated at the first piece, so a stored entry, which goes through read_into
				// alone, needs no buffer; an entry under 64 KiB gets one of its own size.
				if (!piece)
				{
					piece = std::make_unique_for_overwrite<std::uint8_t[]>(
						std::min<std::uint32_t>(size, piece_size));
				}
				// The returned span points into this buffer and the next call overwrites it, so a
				// piece must be used up before another is asked for.
				read_into(piece.get(), count);
				return {piece.get(), count};
			}

		private:
			static constexpr std::uint32_t piece_size = 64 * 1024;

			DataSource &file;
			std::uint32_t size;
			std::uint32_t left;
			std::unique_ptr<std::uint8_t[]> piece;
		};
	}

	// The base starts with a size of 0; the real buffer comes from fill, once the claimed size has
	// passed the checks.
	ZipSource::ZipSource(const std::wstring &name, const std::wstring &archive_name,
		std::span<const std::uint8_t> data, std::uint32_t size, bool deflated, std::uint32_t crc)
		: MemorySource(name, archive_name, std::uint32_t{0}), crc(crc)
	{
		BytesInput input(data);
		fill(input, size, deflated);
	}

	ZipSource::ZipSource(const std::wstring &name, const std::wstring &archive_name,
		DataSource &zip_file, std::uint32_t data_size, std::uint32_t size, bool deflated,
		std::uint32_t crc)
		: MemorySource(name, archive_name, std::uint32_t{0}), crc(crc)
	{
		FileInput input(zip_file, data_size);
		fill(input, size, deflated);
	}

	void ZipSource::fill(ZipEntryInput &input, std::uint32_t size, bool deflated)
	{
		// Must come before replace_buffer, so that a refused claim costs no allocation.
		check_sizes(input.get_size(), size, deflated);
		replace_buffer(size);
		if (deflated)
		{
			uncompress(input, size);
		}
		else if (size != 0)
		{
			// Takes the claimed size, which may be less than the input holds: the checks refuse
			// only a claim above the stored count.
			input.read_into(data(), size);
		}
	}

	void ZipSource::check_sizes(std::uint64_t data_size, std::uint32_t size, bool deflated) const
	{
		if (deflated && size > inflated_size_limit)
		{
			throw io_error(format_message(L"File '%1%' in zip file '%2%' claims %3% bytes, more than "
											L"the %4% bytes (%5% MiB) a zip entry may inflate to.",
							   get_name(), get_path(), size, inflated_size_limit,
							   inflated_size_limit / (1024 * 1024)));
		}
		// Ten deflated bytes may claim up to 10,320; 10,321 is refused. With no deflated bytes,
		// only a claim of 0 passes.
		if (deflated && size > max_inflated_size(data_size))
		{
			throw io_error(format_message(L"File '%1%' in zip file '%2%' claims %3% bytes from %4% "
											L"deflated bytes, more than deflate can produce.",
							   get_name(), get_path(), size, data_size));
		}
		if (!deflated && size > data_size)
		{
			throw io_error(format_message(L"File '%1%' in zip file '%2%' claims %3% bytes, but "
											L"stores only %4%.",
							   get_name(), get_path(), size, data_size));
		}
	}

	void ZipSource::uncompress(ZipEntryInput &input, std::uint32_t size)
	{
		// zlib refuses a null output even for an empty one.
		Bytef empty_output = 0;
		z_stream stream{};
		stream.next_out = size == 0 ? &empty_output : data();
		stream.avail_out = size;
		std::uint64_t input_left = input.get_size();

		// Builds the exception and releases the stream, leaving the throw to the caller. zlib's
		// own text comes first. Z_BUF_ERROR means no progress was possible, and avail_out tells a
		// full output from an input that ran dry.
		auto fail = [&](int result) {
			std::wstring message;
			if (stream.msg != nullptr)
			{
				message = format_message(L"%1%", local_to_wstring(stream.msg));
			}
			else if (result == Z_BUF_ERROR && stream.avail_out == 0)
			{
				message = format_message(L"File '%1%' in zip file '%2%' inflates to more than %3% "
										 L"bytes.",
					get_name(), get_path(), size);
			}
			else if (result == Z_BUF_ERROR)
			{
				message = format_message(L"File '%1%' in zip file '%2%' ends inside its deflated "
										 L"data.",
					get_name(), get_path());
			}
			else
			{
				message = format_message(L"Can`t inflate file '%1%' in zip file '%2%': zlib error "
										 L"%3% (%4%).",
					get_name(), get_path(), result, local_to_wstring(zError(result)));
			}
			inflateEnd(&stream);
			return io_error(message);
		};

		// Negative window bits select raw deflate: zip entries carry no zlib header or checksum
		// trailer.
		int result = inflateInit2(&stream, -MAX_WBITS);
		if (result != Z_OK)
		{
			throw fail(result);
		}
		// The output is the declared size and no more, so a header that claims less than the
		// data inflates to stops here, at the size the checks let through.
		do
		{
			// Refills only after zlib has consumed the previous piece, because FileInput reuses
			// its buffer.
			if (stream.avail_in == 0 && input_left != 0)
			{
				// Capped at what avail_in can hold, so the cast below loses nothing.
				const auto piece = input.next(std::numeric_limits<uInt>::max());
				stream.next_in = const_cast<Bytef *>(piece.data());
				stream.avail_in = static_cast<uInt>(piece.size());
				input_left -= piece.size();
			}
			// Once all the input has been handed over, Z_FINISH makes inflate answer with
			// Z_STREAM_END or an error instead of Z_OK, which ends the loop.
			result = inflate(&stream, input_left == 0 ? Z_FINISH : Z_NO_FLUSH);
		} while (result == Z_OK);
		if (result != Z_STREAM_END)
		{
			throw fail(result);
		}
		// The stream ended before filling the buffer: a claim of 100 bytes that inflates to 80
		// leaves avail_out at 20 and is refused, as the tail would hold no entry data.
		if (stream.avail_out != 0)
		{
			const auto produced = stream.total_out;
			inflateEnd(&stream);
			throw io_error(format_message(L"File '%1%' in zip file '%2%' inflates to %3% bytes "
											L"instead of %4%.",
							   get_name(), get_path(), produced, size));
		}
		result = inflateEnd(&stream);
		if (result != Z_OK)
		{
			throw fail(result);
		}
	}
}
