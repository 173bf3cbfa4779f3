/*
 * Finds the built demo worlds through paths fixed at compile time and copies one without its old
 * logs, so that a test reads only what its own viewer run wrote.
 */
#include "e2e/harness/demo_world.hpp"

namespace loamwick::e2e
{
	std::filesystem::path built_demo_world(DemoWorldSize size)
	{
		return size == DemoWorldSize::full ? LOAMWICK_DEMO_DIR : LOAMWICK_DEMO_SMALL_DIR;
	}

	std::filesystem::path copy_demo_world(const std::filesystem::path &dir, DemoWorldSize size)
	{
		std::filesystem::copy(built_demo_world(size), dir,
			std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
		for (const char *log : {"infos.log", "warnings.log", "errors.log"})
		{
			for (const char *quality : {"low", "medium", "high"})
			{
				// A log that does not exist is no error for remove().
				std::filesystem::remove(dir / quality / log);
			}
		}
		return dir;
	}
}
