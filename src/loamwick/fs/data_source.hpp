#pragma once

#include "loamwick/fs/file_bytes.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace loamwick
{
	/// A named, readable and seekable run of bytes: what every loader reads from. Reads are all or
	/// nothing; a failed read or seek throws an io_error and keeps the position.
	class DataSource
	{
	public:
		/// name: the file as requested (textures/wall.dds); path: the directory or archive it
		/// came from (data/, data.zip), empty for a file opened by name alone.
		DataSource(const std::wstring &name, const std::wstring &path);
		virtual ~DataSource();
		DataSource(const DataSource &) = delete;
		DataSource &operator=(const DataSource &) = delete;

		/// Copies exactly size bytes into buffer and returns size; throws if fewer are left.
		virtual std::uint32_t read(void *buffer, std::uint32_t size) = 0;
		/// Any position up to and including the size.
		virtual void set_position(std::uint32_t position) = 0;
		/// The number of bytes.
		virtual std::uint32_t get_size() const = 0;
		/// The position of the next byte to read.
		virtual std::uint32_t get_position() const = 0;

		/// The name as requested ("textures/wall.dds").
		const std::wstring &get_name() const noexcept { return name; }
		/// The directory or archive it came from, empty for a file opened by name alone.
		const std::wstring &get_path() const noexcept { return path; }
		/// The name up to and including its last "/" or "\", empty when it has neither.
		const std::wstring &get_name_path() const noexcept { return name_path; }
		/// Path followed by the name path, with a "/" between them unless the path ends in one.
		const std::wstring &get_full_path() const noexcept { return full_path; }
		/// Path followed by the name, with a "/" between them unless the path ends in one: the
		/// file's name in messages.
		const std::wstring &get_full_name() const noexcept { return full_name; }

		/// Gives back any bytes kept to speed up later reads (a source that stays open between
		/// loads calls this when one is done); the next read fetches them again.
		virtual void drop_read_ahead() {}

	private:
		OpenSourceCount open_count;
		std::wstring name;
		std::wstring path;
		std::wstring name_path;
		std::wstring full_path;
		std::wstring full_name;
	};

	/// A file on disk, read piece by piece through a stream that stays open. Small reads are served
	/// from a window of the file, so that a walk of many small reads and skips stays off the disk.
	class FileSource : public DataSource
	{
	public:
		/// Opens the name as a path of its own.
		explicit FileSource(const std::wstring &name);
		/// Opens the name inside the directory, which must exist.
		FileSource(const std::wstring &name, const std::wstring &directory);
		/// Opens file, which the caller has found as the name inside the directory.
		FileSource(const std::wstring &name, const std::wstring &directory,
			const std::filesystem::path &file);
		~FileSource() override;

		std::uint32_t read(void *buffer, std::uint32_t size) override;
		void set_position(std::uint32_t position) override;
		/// The file's size in bytes.
		std::uint32_t get_size() const override { return size; }
		/// The position of the next byte to read.
		std::uint32_t get_position() const override { return position; }
		void drop_read_ahead() override;

	private:
		void open(const std::filesystem::path &file);
		/// Reads up to count bytes at the position, returns how many arrived.
		std::uint32_t read_from_stream(char *target, std::uint32_t count);
		bool window_holds(std::uint32_t count) const noexcept;
		void fill_window();

		static constexpr std::uint32_t window_capacity = 64 * 1024;

		std::ifstream stream;
		std::uint32_t size = 0;
		std::uint32_t position = 0;
		std::unique_ptr<char[]> window;
		std::uint32_t window_start = 0;
		std::uint32_t window_size = 0;
		HeldFileBytes window_bytes;
		/// Where the stream stands, to leave out seeks to where it already is; -1 when unknown.
		std::int64_t stream_position = -1;
	};

	/// Content held whole in memory.
	class MemorySource : public DataSource
	{
	public:
		/// size bytes, not initialised: the derived kinds fill them.
		MemorySource(const std::wstring &name, const std::wstring &path, std::uint32_t size);
		/// A copy of the given bytes.
		MemorySource(const std::wstring &name, const std::wstring &path,
			std::span<const std::uint8_t> bytes);
		/// A copy of the bytes of the text.
		MemorySource(const std::wstring &name, const std::wstring &path, std::string_view bytes);
		~MemorySource() override;

		std::uint32_t read(void *buffer, std::uint32_t size) override;
		void set_position(std::uint32_t position) override;
		/// The number of bytes held.
		std::uint32_t get_size() const override { return size; }
		/// The position of the next byte to read.
		std::uint32_t get_position() const override { return position; }

	protected:
		/// The bytes held, for a derived kind to fill.
		std::uint8_t *data() noexcept { return buffer.get(); }
		/// Drops the content and allocates size new bytes at position 0.
		void replace_buffer(std::uint32_t size);

	private:
		std::unique_ptr<std::uint8_t[]> buffer;
		std::uint32_t size = 0;
		std::uint32_t position = 0;
		HeldFileBytes buffer_bytes;
	};

	/// A disk file read whole into memory at construction; the file is closed again at once.
	class MemoryBufferedFileSource : public MemorySource
	{
	public:
		/// Reads the name inside the directory whole into memory; a file that cannot be read fails
		/// with io_error.
		MemoryBufferedFileSource(const std::wstring &name, const std::wstring &directory);
		/// Reads file, which the caller has found as the name inside the directory.
		MemoryBufferedFileSource(const std::wstring &name, const std::wstring &directory,
			const std::filesystem::path &file);

	private:
		void read_whole(FileSource &file);
	};
}
