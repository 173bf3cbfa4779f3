#pragma once

#include <cstdint>

namespace loamwick::bench
{
	/// What the process holds right now, from its own accounting.
	struct ProcessMemory
	{
		/// Resident set now and at its peak (VmRSS and VmHWM), in bytes.
		std::uint64_t resident = 0;
		std::uint64_t peak_resident = 0;
		/// Bytes handed out by malloc and not yet freed, mapped blocks included.
		std::uint64_t heap_in_use = 0;
	};

	ProcessMemory read_process_memory();

	/// How many of the process's open file descriptors name a file below the directory.
	unsigned count_open_files_below(const char *directory);
}
