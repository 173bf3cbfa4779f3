#pragma once

#include <cstdint>

namespace loamwick
{
	/// The data sources open at this moment and the bytes of file content they and the byte
	/// arrays filled from them hold in memory (memory sources, read-ahead windows, byte arrays):
	/// a finished load leaves both where they were before it.
	struct FileBytesInUse
	{
		/// Data sources open now.
		std::int64_t sources = 0;
		/// Bytes of file content held in memory now.
		std::int64_t bytes = 0;
	};

	FileBytesInUse get_file_bytes_in_use() noexcept;

	namespace file_bytes
	{
		void count_source(int delta) noexcept;
		void count_bytes(std::int64_t delta) noexcept;
	}

	/// Counts one open data source for its lifetime.
	class OpenSourceCount
	{
	public:
		OpenSourceCount() noexcept { file_bytes::count_source(1); }
		~OpenSourceCount() { file_bytes::count_source(-1); }
		OpenSourceCount(const OpenSourceCount &) = delete;
		OpenSourceCount &operator=(const OpenSourceCount &) = delete;
	};

	/// Counts the file bytes a holder keeps, until they are set anew or the holder goes.
	class HeldFileBytes
	{
	public:
		HeldFileBytes() = default;
		~HeldFileBytes() { set(0); }
		HeldFileBytes(const HeldFileBytes &) = delete;
		HeldFileBytes &operator=(const HeldFileBytes &) = delete;

		/// Counts bytes in place of what the holder counted so far.
		void set(std::int64_t bytes) noexcept
		{
			file_bytes::count_bytes(bytes - held);
			held = bytes;
		}

	private:
		std::int64_t held = 0;
	};
}
