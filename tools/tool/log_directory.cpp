/*
 * Moves the process into a directory named by its process id, and back out before deleting it.
 */
#include "log_directory.hpp"

#include <unistd.h>

#include <string>
#include <system_error>

namespace loamwick::tool
{
	LogDirectory::LogDirectory()
		: previous(std::filesystem::current_path()),
		  dir(std::filesystem::temp_directory_path() /
			  ("loamwick-tool-" + std::to_string(static_cast<long>(::getpid()))))
	{
		std::filesystem::create_directories(dir);
		std::filesystem::current_path(dir);
	}

	LogDirectory::~LogDirectory()
	{
		// Destructors must not throw, so failures to return or delete are dropped.
		std::error_code ignored;
		std::filesystem::current_path(previous, ignored);
		std::filesystem::remove_all(dir, ignored);
	}
}
