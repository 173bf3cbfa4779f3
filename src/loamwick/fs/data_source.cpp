/*
 * Implements byte sources over an open disk file and over memory. A FileSource tracks three things
 * apart: the caller's position, where the stream stands, and which part of the file its window
 * holds. Seeking changes only the position, and the next read decides whether the window serves
 * it, must be refilled or is bypassed. A MemorySource copies from one buffer, which
 * MemoryBufferedFileSource fills through a short-lived FileSource. Both keep the position at or
 * below the size, which the unsigned subtractions rely on.
 */
#include "loamwick/fs/data_source.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/fs/path_util.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace loamwick
{
	namespace
	{
		std::wstring name_path_of(const std::wstring &name)
		{
			const auto separator = name.find_last_of(L"/\\");
			return separator == std::wstring::npos ? std::wstring() : name.substr(0, separator + 1);
		}

		/// The path and a name inside it as one name for messages, with the "/" between them that
		/// a directory given without a trailing separator leaves out.
		std::wstring joined(const std::wstring &path, const std::wstring &name)
		{
			// An empty side adds no separator: path "data" with an empty name path stays "data".
			if (path.empty() || name.empty() || path.back() == L'/' || path.back() == L'\\')
			{
				return path + name;
			}
			return path + L'/' + name;
		}

		bool is_readable_file(const std::filesystem::path &file)
		{
			// The error_code overload reports failure as false instead of throwing, so open can
			// raise its own io_error.
			std::error_code error;
			return std::filesystem::is_regular_file(file, error);
		}
	}

	// The member name_path has to be declared before full_path, which is built from it. Name
	// "textures/wall.dds" in path "data" gives name path "textures/", full path "data/textures/"
	// and full name "data/textures/wall.dds".
	DataSource::DataSource(const std::wstring &name, const std::wstring &path)
		: name(name), path(path), name_path(name_path_of(name)), full_path(joined(path, name_path)),
		  full_name(joined(path, name))
	{
	}

	DataSource::~DataSource() = default;

	FileSource::FileSource(const std::wstring &name) : DataSource(name, std::wstring())
	{
		const auto file = to_file_path(name);
		if (!path_exists(file))
		{
			throw io_error(format_message(L"File '%1%' doesn`t exist.", to_wide_text(file)));
		}
		open(file);
	}

	FileSource::FileSource(const std::wstring &name, const std::wstring &directory)
		: DataSource(name, directory)
	{
		const auto directory_path = to_file_path(directory);
		if (!path_exists(directory_path))
		{
			throw io_error(format_message(L"Directory '%1%' doesn`t exist.", directory));
		}
		open(join_file_path(directory_path, name));
	}

	FileSource::FileSource(const std::wstring &name, const std::wstring &directory,
		const std::filesystem::path &file)
		: DataSource(name, directory)
	{
		open(file);
	}

	FileSource::~FileSource() = default;

	void FileSource::open(const std::filesystem::path &file)
	{
		// Only regular files: a directory opens as a stream on this system, and a pipe would block.
		if (is_readable_file(file))
		{
			// Unbuffered: the window below does the buffering, and reads that pass it go straight
			// to the file.
			stream.rdbuf()->pubsetbuf(nullptr, 0);
			stream.open(file, std::ios::in | std::ios::binary);
		}
		// Seeking to the end yields the size. A stream that did not open and a seek that failed
		// both give -1 and share one error.
		const auto end = stream.is_open()
			? static_cast<std::int64_t>(stream.rdbuf()->pubseekoff(0, std::ios::end))
			: -1;
		if (end < 0)
		{
			throw io_error(format_message(L"Can`t open file '%1%'.", get_full_name()));
		}
		if (end > std::numeric_limits<std::uint32_t>::max())
		{
			throw io_error(format_message(L"Can`t open file '%1%' of %2% bytes: a data source holds "
											L"at most 4294967295 bytes.",
							   get_full_name(), end));
		}
		size = static_cast<std::uint32_t>(end);
		// The size check left the stream at the end, so the first read of a non-empty file sees a
		// mismatch with position 0 and seeks back.
		stream_position = size;
	}

	std::uint32_t FileSource::read(void *buffer, std::uint32_t count)
	{
		// Compared by subtraction because position + count could wrap in 32 bits.
		if (count > size - position)
		{
			throw io_error(format_message(L"Can`t read %1% bytes in file '%2%'.", count, get_name()));
		}
		if (count == 0)
		{
			return 0;
		}
		char *target = static_cast<char *>(buffer);
		// Large reads, and reads of all that is left, gain nothing from the window.
		if (count >= window_capacity || count == size - position)
		{
			if (read_from_stream(target, count) != count)
			{
				// The file shrank since it was opened.
				throw io_error(format_message(L"Can`t read %1% bytes in file '%2%'.", count, get_name()));
			}
		}
		else
		{
			if (!window_holds(count))
			{
				fill_window();
			}
			// A full refill would hold count, which is below both the capacity and the bytes left,
			// so this fails only when the file delivered less than its recorded size promised.
			if (!window_holds(count))
			{
				throw io_error(format_message(L"Can`t read %1% bytes in file '%2%'.", count, get_name()));
			}
			std::memcpy(target, window.get() + (position - window_start), count);
		}
		// Moved only once the bytes have arrived, so a failed read keeps the position.
		position += count;
		return count;
	}

	void FileSource::drop_read_ahead()
	{
		// The position stays. With a window size of 0, window_holds refuses every non-zero count,
		// and the next small read allocates the window again.
		window.reset();
		window_bytes.set(0);
		window_start = 0;
		window_size = 0;
	}

	bool FileSource::window_holds(std::uint32_t count) const noexcept
	{
		// The first two tests keep the last subtraction from wrapping. With a window of 65536
		// bytes starting at 1000 and position 66000, the offset is 65000, so a count of 536 fits
		// and 537 does not.
		return position >= window_start && position - window_start <= window_size &&
			count <= window_size - (position - window_start);
	}

	void FileSource::fill_window()
	{
		if (!window)
		{
			window = std::make_unique_for_overwrite<char[]>(window_capacity);
			window_bytes.set(window_capacity);
		}
		window_start = position;
		// Zero during the read, so the window claims no bytes while its buffer is being
		// overwritten.
		window_size = 0;
		window_size = read_from_stream(window.get(), std::min(window_capacity, size - position));
	}

	std::uint32_t FileSource::read_from_stream(char *target, std::uint32_t count)
	{
		auto &file = *stream.rdbuf();
		// Consecutive reads from the stream need no seek.
		if (stream_position != position)
		{
			stream_position = static_cast<std::int64_t>(file.pubseekpos(position));
			// A failed seek leaves -1 here, so the next attempt seeks again. Returning 0 makes the
			// callers throw.
			if (stream_position != position)
			{
				return 0;
			}
		}
		// A negative result would turn into a huge unsigned count, so it is raised to 0.
		const auto arrived =
			static_cast<std::uint32_t>(std::max<std::streamsize>(file.sgetn(target, count), 0));
		stream_position += arrived;
		return arrived;
	}

	void FileSource::set_position(std::uint32_t new_position)
	{
		if (new_position > size)
		{
			throw io_error(format_message(L"Can`t set position to %1% in file '%2%'.", new_position,
							   get_name()));
		}
		position = new_position;
	}

	MemorySource::MemorySource(const std::wstring &name, const std::wstring &path,
		std::uint32_t size)
		: DataSource(name, path)
	{
		replace_buffer(size);
	}

	MemorySource::MemorySource(const std::wstring &name, const std::wstring &path,
		std::span<const std::uint8_t> bytes)
		: DataSource(name, path)
	{
		// Checked before the narrowing cast, which would turn 4294967296 bytes into 0.
		if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
		{
			throw io_error(format_message(L"Can`t hold %1% bytes in file '%2%'.", bytes.size(), name));
		}
		replace_buffer(static_cast<std::uint32_t>(bytes.size()));
		if (!bytes.empty())
		{
			std::memcpy(buffer.get(), bytes.data(), bytes.size());
		}
	}

	MemorySource::MemorySource(const std::wstring &name, const std::wstring &path,
		std::string_view bytes)
		: MemorySource(name, path,
			  std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(bytes.data()),
				  bytes.size()))
	{
	}

	MemorySource::~MemorySource() = default;

	void MemorySource::replace_buffer(std::uint32_t new_size)
	{
		// The new block is allocated before the old one is released: if allocation throws, the old
		// content, size and position remain, and otherwise both blocks exist for a moment.
		buffer = new_size == 0 ? nullptr : std::make_unique_for_overwrite<std::uint8_t[]>(new_size);
		buffer_bytes.set(new_size);
		size = new_size;
		position = 0;
	}

	std::uint32_t MemorySource::read(void *target, std::uint32_t count)
	{
		const std::uint32_t left = size - position;
		if (count > left)
		{
			throw io_error(
				format_message(L"Can`t read %1% bytes, because only %2% bytes left in file '%3%'.",
					count, left, get_name()));
		}
		if (count == 0)
		{
			return 0;
		}
		std::memcpy(target, buffer.get() + position, count);
		position += count;
		return count;
	}

	void MemorySource::set_position(std::uint32_t new_position)
	{
		if (new_position > size)
		{
			throw io_error(format_message(L"Can`t set position to %1% in file '%2%'.", new_position,
							   get_name()));
		}
		position = new_position;
	}

	MemoryBufferedFileSource::MemoryBufferedFileSource(const std::wstring &name,
		const std::wstring &directory)
		: MemorySource(name, directory, std::uint32_t{0})
	{
		FileSource file(name, directory);
		read_whole(file);
	}

	MemoryBufferedFileSource::MemoryBufferedFileSource(const std::wstring &name,
		const std::wstring &directory, const std::filesystem::path &file)
		: MemorySource(name, directory, std::uint32_t{0})
	{
		FileSource source(name, directory, file);
		read_whole(source);
	}

	void MemoryBufferedFileSource::read_whole(FileSource &file)
	{
		replace_buffer(file.get_size());
		// Asking for all that is left bypasses the window, so no second buffer is allocated. An
		// empty file returns before its null buffer is used. Filling through data() leaves this
		// source's own position at 0.
		file.read(data(), file.get_size());
	}
}
