/*
 * Starts child processes with a chosen environment, working directory and output streams, and
 * collects their exit codes. Process and run_command both go through spawn, which forks and
 * executes the program. Process polls for the end and remembers the code, while run_command reads
 * the child's output through a pipe until it closes or the time runs out.
 */
#include "e2e/harness/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace loamwick::e2e
{
	namespace
	{
		// Starts from the parent's own environment and applies the changes on top; the map holds
		// each name once, so a change replaces the inherited value.
		std::vector<std::string> build_environment(const EnvironmentChanges &changes)
		{
			std::map<std::string, std::string> values;
			for (char **entry = environ; *entry != nullptr; ++entry)
			{
				const std::string text = *entry;
				const auto equals = text.find('=');
				if (equals != std::string::npos)
				{
					values[text.substr(0, equals)] = text.substr(equals + 1);
				}
			}
			for (const auto &[name, value] : changes)
			{
				if (value)
				{
					values[name] = *value;
				}
				else
				{
					values.erase(name);
				}
			}
			std::vector<std::string> result;
			for (const auto &[name, value] : values)
			{
				result.push_back(name + "=" + value);
			}
			return result;
		}

		// The result points into texts, which must outlive it and stay unmodified. The closing
		// null marks the end of the list for exec.
		std::vector<char *> pointers(std::vector<std::string> &texts)
		{
			std::vector<char *> result;
			for (auto &text : texts)
			{
				result.push_back(text.data());
			}
			result.push_back(nullptr);
			return result;
		}

		void redirect(int target, const std::filesystem::path &file)
		{
			const int fd = file.empty() ? open("/dev/null", O_WRONLY)
										: open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			if (fd < 0 || dup2(fd, target) < 0)
			{
				// _exit skips the exit handlers and stream buffers the child inherited, which
				// belong to the parent.
				_exit(126);
			}
			close(fd);
		}

		int decode(int raw)
		{
			if (WIFEXITED(raw))
			{
				return WEXITSTATUS(raw);
			}
			// A child killed by SIGKILL (9) gives 128 + 9 = 137, as in a shell.
			return 128 + WTERMSIG(raw);
		}

		// Everything the child needs is prepared before fork, so that the child only makes
		// system calls.
		pid_t spawn(const std::vector<std::string> &arguments, const ProcessOptions &options,
			int stdout_fd)
		{
			if (arguments.empty())
			{
				throw std::invalid_argument("no program to start");
			}
			std::vector<std::string> argument_texts = arguments;
			std::vector<std::string> environment_texts = build_environment(options.environment);
			const auto argv = pointers(argument_texts);
			const auto envp = pointers(environment_texts);
			const pid_t pid = fork();
			if (pid < 0)
			{
				throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
			}
			if (pid > 0)
			{
				return pid;
			}
			const int null_input = open("/dev/null", O_RDONLY);
			dup2(null_input, 0);
			if (stdout_fd >= 0)
			{
				// The pipe end is close-on-exec, but the copy dup2 makes is not, so descriptor 1
				// survives the exec.
				dup2(stdout_fd, 1);
			}
			else
			{
				redirect(1, options.stdout_file);
			}
			redirect(2, options.stderr_file);
			if (options.inherited_fd == 3)
			{
				// dup2 onto itself would keep the close-on-exec flag.
				fcntl(3, F_SETFD, 0);
			}
			else if (options.inherited_fd >= 0 && dup2(options.inherited_fd, 3) < 0)
			{
				_exit(126);
			}
			// Comes after the redirections, so relative output paths count from the parent's
			// directory and not from working_dir.
			if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0)
			{
				_exit(126);
			}
			execvpe(argv[0], argv.data(), envp.data());
			_exit(127);
		}
	}

	Process::Process(const std::vector<std::string> &arguments, const ProcessOptions &options)
		: child(spawn(arguments, options, -1))
	{
	}

	Process::~Process()
	{
		// has_ended reaps a child that has finished, so only one still running is killed; the
		// waitpid after the kill keeps it from staying a zombie.
		if (!has_ended())
		{
			kill(child, SIGKILL);
			int raw = 0;
			waitpid(child, &raw, 0);
		}
	}

	bool Process::send_signal(int signal) const
	{
		// Once the status is known the child has been reaped and its pid may belong to another
		// process, so no signal is sent.
		return !status && kill(child, signal) == 0;
	}

	bool Process::has_ended()
	{
		if (status)
		{
			return true;
		}
		int raw = 0;
		if (waitpid(child, &raw, WNOHANG) == child)
		{
			status = decode(raw);
		}
		return status.has_value();
	}

	std::optional<int> Process::wait(std::chrono::milliseconds timeout)
	{
		const auto deadline = std::chrono::steady_clock::now() + timeout;
		// Checks the child before the clock, so a timeout of zero still notices one that has
		// already ended.
		while (!has_ended() && std::chrono::steady_clock::now() < deadline)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return status;
	}

	CommandResult run_command(const std::vector<std::string> &arguments,
		const EnvironmentChanges &environment, std::chrono::milliseconds timeout)
	{
		int pipe_fds[2];
		if (pipe2(pipe_fds, O_CLOEXEC) != 0)
		{
			throw std::runtime_error("pipe failed");
		}
		ProcessOptions options;
		options.environment = environment;
		const pid_t pid = spawn(arguments, options, pipe_fds[1]);
		// The parent must drop its own write end, or read would never see the end of the output.
		close(pipe_fds[1]);

		CommandResult result;
		const auto deadline = std::chrono::steady_clock::now() + timeout;
		bool timed_out = false;
		for (;;)
		{
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now());
			if (left.count() <= 0)
			{
				timed_out = true;
				break;
			}
			pollfd waiting{pipe_fds[0], POLLIN, 0};
			if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
			{
				continue;
			}
			char buffer[4096];
			const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
			if (n <= 0)
			{
				break;
			}
			result.output.append(buffer, static_cast<std::size_t>(n));
		}
		close(pipe_fds[0]);
		if (timed_out)
		{
			kill(pid, SIGKILL);
		}
		int raw = 0;
		waitpid(pid, &raw, 0);
		result.exit_code = timed_out ? -1 : decode(raw);
		return result;
	}
}
