#include "support/fuzz_setup.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace loamwick::fuzz
{
	void silence_logs()
	{
		if (std::getenv("LOAMWICK_FUZZ_LOGS") != nullptr)
		{
			return;
		}
		for (const char *name : {"infos.log", "warnings.log", "errors.log"})
		{
			std::error_code error;
			if (std::filesystem::is_symlink(name, error))
			{
				continue;
			}
			std::filesystem::remove(name, error);
			// Several fuzzing jobs share the directory: whoever links first wins.
			std::filesystem::create_symlink("/dev/null", name, error);
		}
	}
}
