#include "loamwick/fs/zip_source.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace loamwick
{
	ZipSource::ZipSource(const std::wstring &name, const std::wstring &archive_name,
		std::span<const std::uint8_t> data, std::uint32_t size, bool deflated, std::uint32_t crc)
		: MemorySource(name, archive_name, std::uint32_t{0}), crc(crc)
	{
		check_sizes(data.size(), size, deflated);
		replace_buffer(size);
		if (deflated)
		{
			uncompress(data, size);
		}
		else if (size != 0)
		{
			std::memcpy(this->data(), data.data(), size);
		}
	}

	void ZipSource::check_sizes(std::size_t data_size, std::uint32_t size, bool deflated) const
	{
		if (deflated && size > max_inflated_size(data_size))
		{
			throw io_error(format_message(L"File '%1%' in zip file '%2%' claims %3% bytes from %4% "
											L"deflated bytes, more than deflate can produce.",
							   get_name(), get_path(), size, data_size),
				__FILE__, "loamwick::ZipSource::ZipSource", __LINE__);
		}
		if (!deflated && size > data_size)
		{
			throw io_error(format_message(L"File '%1%' in zip file '%2%' claims %3% bytes, but "
											L"stores only %4%.",
							   get_name(), get_path(), size, data_size),
				__FILE__, "loamwick::ZipSource::ZipSource", __LINE__);
		}
	}

	void ZipSource::uncompress(std::span<const std::uint8_t> data, std::uint32_t size)
	{
		if (data.size() > std::numeric_limits<uInt>::max())
		{
			throw io_error(format_message(L"File '%1%' in zip file '%2%' has %3% deflated bytes, "
											L"more than can be inflated at once.",
							   get_name(), get_path(), data.size()),
				__FILE__, "loamwick::ZipSource::uncompress", __LINE__);
		}
		// zlib refuses a null output even for an empty one.
		Bytef empty_output = 0;
		z_stream stream{};
		stream.next_in = const_cast<Bytef *>(data.data());
		stream.avail_in = static_cast<uInt>(data.size());
		stream.next_out = size == 0 ? &empty_output : this->data();
		stream.avail_out = size;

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
			return io_error(message, __FILE__, "loamwick::ZipSource::uncompress", __LINE__);
		};

		int result = inflateInit2(&stream, -MAX_WBITS);
		if (result != Z_OK)
		{
			throw fail(result);
		}
		result = inflate(&stream, Z_FINISH);
		if (result != Z_STREAM_END)
		{
			throw fail(result);
		}
		if (stream.avail_out != 0)
		{
			const auto produced = stream.total_out;
			inflateEnd(&stream);
			throw io_error(format_message(L"File '%1%' in zip file '%2%' inflates to %3% bytes "
											L"instead of %4%.",
							   get_name(), get_path(), produced, size),
				__FILE__, "loamwick::ZipSource::uncompress", __LINE__);
		}
		result = inflateEnd(&stream);
		if (result != Z_OK)
		{
			throw fail(result);
		}
	}
}
