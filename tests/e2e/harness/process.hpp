#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace loamwick::e2e
{
	/// Environment changes for a child: a value sets the variable, nullopt removes it.
	using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

	/// How a child is started. Standard input is always /dev/null; empty paths send an output
	/// stream to /dev/null.
	struct ProcessOptions
	{
		std::filesystem::path working_dir;
		EnvironmentChanges environment;
		std::filesystem::path stdout_file;
		std::filesystem::path stderr_file;
		/// A descriptor of the parent that the child gets as descriptor 3.
		int inherited_fd = -1;
	};

	/// A child process, killed (SIGKILL) by the destructor if it still runs.
	class Process
	{
	public:
		Process(const std::vector<std::string> &arguments, const ProcessOptions &options);
		~Process();
		Process(const Process &) = delete;
		Process &operator=(const Process &) = delete;

		pid_t pid() const { return child; }
		bool send_signal(int signal) const;
		/// The exit code once the child has ended within the timeout (128 + n after signal n),
		/// nullopt while it still runs.
		std::optional<int> wait(std::chrono::milliseconds timeout);
		bool has_ended();

	private:
		pid_t child = -1;
		std::optional<int> status;
	};

	struct CommandResult
	{
		int exit_code = -1;
		std::string output;
	};

	/// Runs a short helper program to its end and returns its exit code and standard output; one
	/// that takes longer than the timeout is killed (exit code -1).
	CommandResult run_command(const std::vector<std::string> &arguments,
		const EnvironmentChanges &environment,
		std::chrono::milliseconds timeout = std::chrono::seconds(10));
}
