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

	/// How many of the process's open file descriptors name regular files other than the log
	/// files and the system's own (libraries, devices): the world's data files still open.
	unsigned count_open_data_files();
}
