/*
 * Runs outside programs and slow decoders for the tests and hands back what they produced. ToolDir
 * sends commands through the shell from inside one temporary directory, so inputs, results and
 * tool.log are all reached by bare name, and magick_rgba is a run followed by a read.
 * run_with_watchdog instead forks: the child sends its string through a pipe while the parent
 * collects it until a deadline.
 */
#include "foreign_files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace loamwick::test
{
	namespace
	{
		std::string quoted(const std::string &text)
		{
			std::string out = "'";
			for (const char c : text)
			{
				// Nothing can be escaped inside single quotes, so a quote closes the string, adds
				// an escaped quote and reopens it: a'b becomes 'a'\''b'.
				out += c == '\'' ? std::string("'\\''") : std::string(1, c);
			}
			return out + "'";
		}
	}

	ToolDir::ToolDir() = default;

	std::string ToolDir::read(const std::string &file) const
	{
		return read_file(path() / file);
	}

	bool ToolDir::run(const std::string &command) const
	{
		const std::string line =
			"cd " + quoted(path().string()) + " && (" + command + ") >tool.log 2>&1";
		if (std::system(line.c_str()) == 0)
		{
			return true;
		}
		ADD_FAILURE() << command << "\n" << read("tool.log");
		return false;
	}

	std::vector<std::uint8_t> ToolDir::magick_rgba(const std::string &file) const
	{
		if (!run(magick + " " + quoted(file) + " -depth 8 rgba:decoded.rgba"))
		{
			return {};
		}
		const std::string bytes = read("decoded.rgba");
		return {bytes.begin(), bytes.end()};
	}

	std::optional<std::string> run_with_watchdog(const std::function<std::string()> &action,
		std::chrono::seconds limit)
	{
		int channel[2];
		if (pipe(channel) != 0)
		{
			ADD_FAILURE() << "pipe failed";
			return std::nullopt;
		}
		const pid_t child = fork();
		if (child == 0)
		{
			close(channel[0]);
			const int null = open("/dev/null", O_WRONLY);
			dup2(null, STDERR_FILENO);
			const std::string result = action();
			std::size_t written = 0;
			while (written < result.size())
			{
				const ssize_t n = write(channel[1], result.data() + written, result.size() - written);
				if (n <= 0)
				{
					break;
				}
				written += static_cast<std::size_t>(n);
			}
			_exit(0);
		}
		// The parent must drop its own write end, or read would not report end of file once the
		// child exits.
		close(channel[1]);
		const auto deadline = std::chrono::steady_clock::now() + limit;
		std::string result;
		bool ended = false;
		while (!ended)
		{
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now());
			if (left.count() <= 0)
			{
				break;
			}
			pollfd wait_for{channel[0], POLLIN, 0};
			if (poll(&wait_for, 1, static_cast<int>(left.count())) <= 0)
			{
				// A timeout or an interrupted poll goes back to the top, where the time left
				// decides.
				continue;
			}
			char buffer[4096];
			const ssize_t n = read(channel[0], buffer, sizeof(buffer));
			if (n <= 0)
			{
				ended = true;
				break;
			}
			result.append(buffer, static_cast<std::size_t>(n));
		}
		close(channel[0]);
		if (!ended)
		{
			kill(child, SIGKILL);
		}
		int status = 0;
		// Reaps the child in either case; a complete string still counts for nothing if the child
		// did not exit with 0.
		waitpid(child, &status, 0);
		if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		{
			return std::nullopt;
		}
		return result;
	}
}
