/*
 * Starts an Xvfb process and blocks in the constructor until the server reports its display number
 * through a pipe; the destructor stops the server.
 */
#include "e2e/harness/virtual_display.hpp"

#include <chrono>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace loamwick::e2e
{
	namespace
	{
		// Xvfb writes the display number and a line feed once it accepts clients.
		std::string read_display_number(int fd, std::chrono::milliseconds timeout)
		{
			std::string number;
			const auto deadline = std::chrono::steady_clock::now() + timeout;
			while (std::chrono::steady_clock::now() < deadline)
			{
				pollfd waiting{fd, POLLIN, 0};
				// Waking after at most 50 ms lets the loop check the deadline again. A hangup
				// counts as ready, so the read below meets the end of file.
				if (poll(&waiting, 1, 50) <= 0)
				{
					continue;
				}
				char c = 0;
				if (read(fd, &c, 1) != 1)
				{
					break;
				}
				if (c == '\n')
				{
					return number;
				}
				number += c;
			}
			// Digits without their line feed are dropped, as the number may be cut short.
			return {};
		}
	}

	VirtualDisplay::VirtualDisplay()
	{
		int pipe_fds[2];
		if (pipe2(pipe_fds, O_CLOEXEC) != 0)
		{
			throw std::runtime_error("pipe failed");
		}
		ProcessOptions options;
		options.inherited_fd = pipe_fds[1];
		const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
		server = std::make_unique<Process>(
			std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen,
				"-noreset", "-nolisten", "tcp"},
			options);
		// While this copy of the write end stays open, a server that dies early causes no end of
		// file, and the read lasts the full 20 seconds.
		close(pipe_fds[1]);
		const std::string number = read_display_number(pipe_fds[0], std::chrono::seconds(20));
		close(pipe_fds[0]);
		if (number.empty())
		{
			throw std::runtime_error("Xvfb did not report a display number");
		}
		display_name = ":" + number;
	}

	VirtualDisplay::~VirtualDisplay()
	{
		server->send_signal(SIGTERM);
		server->wait(std::chrono::seconds(5));
	}
}
