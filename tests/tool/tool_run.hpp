#pragma once

#include "support/temp_dir.hpp"

#include <filesystem>
#include <string>

namespace loamwick::test
{
	/// What one run of loamwick-tool or of another program left behind.
	struct ToolRun
	{
		int exit_code = -1;
		std::string out;
		std::string err;
	};

	/// Runs a shell command line in dir, its standard streams caught in files there.
	ToolRun run_shell(const ScopedDir &dir, const std::string &command);
	/// Runs loamwick-tool with the arguments (already quoted for the shell).
	ToolRun run_tool(const ScopedDir &dir, const std::string &arguments);
	/// Runs loamwick-tool check on a world. It loads the world on the GL driver, whose exit-time
	/// leftovers LeakSanitizer cannot tell from leaks (the driver is unloaded by then), so leak
	/// detection is off for it.
	ToolRun run_check(const ScopedDir &dir, const std::filesystem::path &world);
	/// The path in single quotes for the shell.
	std::string quoted(const std::filesystem::path &path);
	/// ImageMagick's decoding of a file as 8-bit RGBA bytes, after the extra operators (for
	/// example "-flip"); the run fails the test when ImageMagick does.
	std::string magick_rgba(const ScopedDir &dir, const std::filesystem::path &file,
		const std::string &operators = "");
}
