/*
 * Runs the viewer as a child process and controls it from outside through X11. Keys and mouse
 * input go through xdotool, captures through import, and a close request straight through Xlib.
 * wait_for_window has to succeed first: it stores the window id that caption and request_close
 * need and places the pointer. Logs and standard error are files in the working directory, read
 * back on demand.
 */
#include "e2e/harness/viewer_session.hpp"

#include "support/temp_dir.hpp"

#include <X11/Xlib.h>

#include <csignal>
#include <sstream>
#include <thread>

namespace loamwick::e2e
{
	namespace
	{
		constexpr auto poll_interval = 20ms;

		ProcessOptions viewer_options(const std::filesystem::path &working_dir,
			const VirtualDisplay *display, const EnvironmentChanges &extra)
		{
			ProcessOptions options;
			options.working_dir = working_dir;
			options.stderr_file = working_dir / "stderr.txt";
			// Without a display the variable is removed instead of inherited, so the viewer cannot
			// open a window on the display the tests were started from.
			options.environment["DISPLAY"] =
				display ? std::optional<std::string>(display->name()) : std::nullopt;
			options.environment["SDL_VIDEODRIVER"] = "x11";
			options.environment["SDL_AUDIODRIVER"] = "dummy";
			// LeakSanitizer cannot tell the GL driver's exit-time leftovers from leaks, and its
			// report would change the exit code under test.
			const char *asan = std::getenv("ASAN_OPTIONS");
			// Appended last because a later option overrides an earlier one: an inherited
			// `verbosity=1` becomes `verbosity=1:detect_leaks=0`. An unset or empty variable gets
			// no leading colon.
			options.environment["ASAN_OPTIONS"] =
				std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
			for (const auto &[name, value] : extra)
			{
				options.environment[name] = value;
			}
			return options;
		}

		std::string trimmed(std::string text)
		{
			while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
			{
				text.pop_back();
			}
			return text;
		}
	}

	std::filesystem::path viewer_program()
	{
		return LOAMWICK_VIEWER_PROGRAM;
	}

	std::filesystem::path viewer_data_dir()
	{
		return LOAMWICK_VIEWER_DATA_DIR;
	}

	void copy_viewer_data(const std::filesystem::path &dir)
	{
		std::filesystem::copy(viewer_data_dir(), dir,
			std::filesystem::copy_options::recursive |
				std::filesystem::copy_options::overwrite_existing);
	}

	ViewerSession::ViewerSession(const std::filesystem::path &working_dir,
		const VirtualDisplay *display, const EnvironmentChanges &extra)
		: ViewerSession(viewer_program(), working_dir, display, extra)
	{
	}

	ViewerSession::ViewerSession(const std::filesystem::path &program,
		const std::filesystem::path &working_dir, const VirtualDisplay *display,
		const EnvironmentChanges &extra)
		: dir(working_dir), display_name(display ? display->name() : ""),
		  viewer({program.string()}, viewer_options(working_dir, display, extra))
	{
	}

	CommandResult ViewerSession::xdotool(const std::vector<std::string> &arguments) const
	{
		std::vector<std::string> command = {"xdotool"};
		command.insert(command.end(), arguments.begin(), arguments.end());
		return run_command(command, {{"DISPLAY", display_name}});
	}

	bool ViewerSession::wait_for_window(std::chrono::milliseconds timeout)
	{
		if (display_name.empty())
		{
			return false;
		}
		const auto deadline = std::chrono::steady_clock::now() + timeout;
		// Stops as soon as the viewer ends, so a failed start does not cost the whole timeout.
		while (std::chrono::steady_clock::now() < deadline && !viewer.has_ended())
		{
			// The private display holds no other client, so the one mapped window with a
			// class is the viewer's.
			const auto found = xdotool({"search", "--onlyvisible", "--class", "."});
			std::istringstream ids(found.output);
			unsigned long id = 0;
			if (found.exit_code == 0 && ids >> id)
			{
				window_id = id;
				// Clicks and wheel steps carry no position of their own and act where the pointer
				// is, so it is put in the middle of the screen.
				move_pointer(VirtualDisplay::width / 2, VirtualDisplay::height / 2);
				return true;
			}
			std::this_thread::sleep_for(poll_interval);
		}
		return false;
	}

	std::string ViewerSession::caption() const
	{
		if (!window_id)
		{
			return {};
		}
		const auto result = xdotool({"getwindowname", std::to_string(*window_id)});
		return result.exit_code == 0 ? trimmed(result.output) : std::string();
	}

	// Calls test once per poll, also with an empty caption, and at least once even for a zero
	// timeout. A test may therefore keep state between calls, as DemoViewer::settle does.
	bool ViewerSession::wait_for_caption(const std::function<bool(const std::string &)> &test,
		std::chrono::milliseconds timeout) const
	{
		const auto deadline = std::chrono::steady_clock::now() + timeout;
		do
		{
			if (test(caption()))
			{
				return true;
			}
			std::this_thread::sleep_for(poll_interval);
		} while (std::chrono::steady_clock::now() < deadline);
		return false;
	}

	bool ViewerSession::wait_for_caption(const std::string &text,
		std::chrono::milliseconds timeout) const
	{
		return wait_for_caption([&](const std::string &now) { return now == text; }, timeout);
	}

	void ViewerSession::press_key(const std::string &key) const
	{
		xdotool({"key", key});
	}

	void ViewerSession::move_pointer(int x, int y) const
	{
		xdotool({"mousemove", std::to_string(x), std::to_string(y)});
	}

	void ViewerSession::button_down(int button) const
	{
		xdotool({"mousedown", std::to_string(button)});
	}

	void ViewerSession::button_up(int button) const
	{
		xdotool({"mouseup", std::to_string(button)});
	}

	void ViewerSession::click(int button) const
	{
		xdotool({"click", std::to_string(button)});
	}

	void ViewerSession::drag(int button, int from_x, int from_y, int to_x, int to_y) const
	{
		move_pointer(from_x, from_y);
		button_down(button);
		constexpr int steps = 4;
		for (int i = 1; i <= steps; ++i)
		{
			// Integer division rounds towards zero, yet the last step is exact: from 0 to 10 the
			// pointer visits 2, 5, 7 and 10. The steps in between move it while the button is
			// held, as a real drag does.
			move_pointer(from_x + (to_x - from_x) * i / steps, from_y + (to_y - from_y) * i / steps);
		}
		button_up(button);
	}

	bool ViewerSession::capture_screen(const std::filesystem::path &png) const
	{
		// Written aside and renamed, so that a capture killed half-way never leaves a truncated
		// picture under the final name; a loaded machine can take many seconds for one capture.
		const auto partial = std::filesystem::path(png).concat(".partial.png");
		// The partial name still ends in .png because import picks the format from the extension:
		// map.png is first written as map.png.partial.png.
		const auto result = run_command(
			{"import", "-display", display_name, "-window", "root", partial.string()},
			{{"DISPLAY", display_name}}, std::chrono::seconds(90));
		std::error_code ignored;
		if (result.exit_code != 0 || !std::filesystem::exists(partial))
		{
			std::filesystem::remove(partial, ignored);
			return false;
		}
		std::filesystem::rename(partial, png, ignored);
		// A failed rename is reported here as a failed capture.
		return !ignored;
	}

	// Sends the message a window manager sends for its close button, so the viewer can shut down
	// by itself. True means only that the event was sent; the end has to be awaited with
	// wait_for_exit.
	bool ViewerSession::request_close() const
	{
		if (!window_id)
		{
			return false;
		}
		Display *x = XOpenDisplay(display_name.c_str());
		if (x == nullptr)
		{
			return false;
		}
		XEvent event{};
		event.xclient.type = ClientMessage;
		event.xclient.window = *window_id;
		event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
		event.xclient.format = 32;
		event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
		event.xclient.data.l[1] = CurrentTime;
		// With an empty event mask the event goes to the client that created the window.
		// XCloseDisplay then flushes it to the server.
		const Status sent = XSendEvent(x, *window_id, False, NoEventMask, &event);
		XCloseDisplay(x);
		return sent != 0;
	}

	// Needs no window, unlike request_close; it returns false once the viewer's exit has been
	// noticed.
	bool ViewerSession::terminate() const
	{
		return viewer.send_signal(SIGTERM);
	}

	std::optional<int> ViewerSession::wait_for_exit(std::chrono::milliseconds timeout)
	{
		return viewer.wait(timeout);
	}

	// Holds what the viewer has written so far. The file is truncated when a session starts, so it
	// carries no text from an earlier one.
	std::string ViewerSession::standard_error() const
	{
		return test::read_file(dir / "stderr.txt");
	}

	std::string ViewerSession::log(const std::string &file) const
	{
		return test::read_file(dir / file);
	}
}
