/*
 * Runs programs through the shell for the tests and hands back their exit code and both output
 * streams. The other runners build a command line and go through run_shell, which changes into the
 * test's folder first, so relative paths in a command count from there. Each run overwrites the
 * out.txt and err.txt of the one before.
 */
#include "tool_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace loamwick::test
{
	ToolRun run_shell(const ScopedDir &dir, const std::string &command)
	{
		const auto out = dir.path() / "out.txt";
		const auto err = dir.path() / "err.txt";
		const std::string line = "cd " + quoted(dir.path()) + " && " + command + " >" + quoted(out) +
			" 2>" + quoted(err);
		const int status = std::system(line.c_str());
		// A shell that did not exit normally is reported as -1.
		return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
	}

	ToolRun run_tool(const ScopedDir &dir, const std::string &arguments)
	{
		return run_shell(dir, quoted(LOAMWICK_TOOL_PROGRAM) + " " + arguments);
	}

	ToolRun run_check(const ScopedDir &dir, const std::filesystem::path &world)
	{
		// Options already set stay, followed by a colon; detect_leaks=0 comes last.
		return run_shell(dir, "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
				quoted(LOAMWICK_TOOL_PROGRAM) + " check " + quoted(world));
	}

	std::string quoted(const std::filesystem::path &path)
	{
		std::string text(1, '\'');
		text += path.string();
		text += '\'';
		return text;
	}

	std::string magick_rgba(const ScopedDir &dir, const std::filesystem::path &file,
		const std::string &operators)
	{
		const ToolRun run = run_shell(dir, "/usr/bin/convert " + quoted(file) + " " + operators +
				" -depth 8 rgba:-");
		EXPECT_EQ(run.exit_code, 0) << "ImageMagick could not read " << file << ": " << run.err;
		return run.out;
	}
}
