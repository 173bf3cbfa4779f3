/*
 * Reads the process's memory use from the kernel's status text and from glibc's allocator, and
 * counts open data files by following the links in its descriptor folder.
 */
#include "process_memory.hpp"

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace loamwick::bench
{
	namespace
	{
		/// "VmHWM:    12345 kB" → 12345 × 1024.
		std::uint64_t read_status_kilobytes(const std::string &line)
		{
			std::istringstream stream(line.substr(line.find(':') + 1));
			std::uint64_t kilobytes = 0;
			stream >> kilobytes;
			return kilobytes * 1024;
		}
	}

	ProcessMemory read_process_memory()
	{
		ProcessMemory memory;
		std::ifstream status("/proc/self/status");
		for (std::string line; std::getline(status, line);)
		{
			if (line.starts_with("VmRSS:"))
			{
				memory.resident = read_status_kilobytes(line);
			}
			else if (line.starts_with("VmHWM:"))
			{
				memory.peak_resident = read_status_kilobytes(line);
			}
		}
		const struct mallinfo2 info = mallinfo2();
		// Blocks that malloc maps on their own are missing from uordblks, so hblkhd adds them.
		memory.heap_in_use = info.uordblks + info.hblkhd;
		return memory;
	}

	unsigned count_open_data_files()
	{
		std::error_code error;
		unsigned count = 0;
		// With an error code given, a folder that cannot be opened yields an empty range and the
		// count stays 0.
		for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error))
		{
			const auto target = std::filesystem::read_symlink(entry.path(), error);
			// Sockets and pipes have link texts such as "socket:[123]" that name no file, so they
			// drop out here, as directories do.
			if (error || !std::filesystem::is_regular_file(target, error))
			{
				continue;
			}
			const std::string name = target.string();
			const bool system = name.starts_with("/usr/") || name.starts_with("/lib") ||
				name.starts_with("/dev/") || name.starts_with("/proc/");
			if (!system && target.extension() != ".log")
			{
				++count;
			}
		}
		return count;
	}
}
