/*
 * Keeps two process-wide totals, open sources and held bytes, changed by signed deltas. Relaxed
 * order is enough for plain counters, and each total is loaded on its own.
 */
#include "loamwick/fs/file_bytes.hpp"

#include <atomic>

namespace loamwick
{
	namespace
	{
		std::atomic<std::int64_t> open_sources{0};
		std::atomic<std::int64_t> held_bytes{0};
	}

	FileBytesInUse get_file_bytes_in_use() noexcept
	{
		return {open_sources.load(std::memory_order_relaxed),
			held_bytes.load(std::memory_order_relaxed)};
	}

	namespace file_bytes
	{
		void count_source(int delta) noexcept
		{
			open_sources.fetch_add(delta, std::memory_order_relaxed);
		}

		void count_bytes(std::int64_t delta) noexcept
		{
			held_bytes.fetch_add(delta, std::memory_order_relaxed);
		}
	}
}
