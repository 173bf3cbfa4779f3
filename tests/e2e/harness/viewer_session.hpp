#pragma once

#include "e2e/harness/process.hpp"
#include "e2e/harness/virtual_display.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace loamwick::e2e
{
	using namespace std::chrono_literals;

	/// The viewer program under test.
	std::filesystem::path viewer_program();
	/// The data directory that the build prepares for the viewer.
	std::filesystem::path viewer_data_dir();
	/// Copies everything of the prepared data directory into dir.
	void copy_viewer_data(const std::filesystem::path &dir);

	/// The real viewer started in a working directory on a virtual display, driven with keys
	/// and the mouse through XTEST (xdotool). Its standard error goes to "stderr.txt" in the
	/// working directory. The destructor kills a viewer that still runs.
	class ViewerSession
	{
	public:
		/// Without a display (nullptr) DISPLAY is unset for the viewer. SDL is told to use X11
		/// and the dummy audio driver unless extra says otherwise.
		ViewerSession(const std::filesystem::path &working_dir, const VirtualDisplay *display,
			const EnvironmentChanges &extra = {});
		/// The same for another program with a window (an example on the engine).
		ViewerSession(const std::filesystem::path &program, const std::filesystem::path &working_dir,
			const VirtualDisplay *display, const EnvironmentChanges &extra = {});

		/// Waits until the viewer's window is mapped, then puts the pointer on it (there is no
		/// window manager: keys go to the window under the pointer). False when the window does
		/// not appear in time or the viewer ends first.
		bool wait_for_window(std::chrono::milliseconds timeout = 20s);
		/// The window caption; empty without a window.
		std::string caption() const;
		/// Polls the caption until it satisfies the test; false on timeout.
		bool wait_for_caption(const std::function<bool(const std::string &)> &test,
			std::chrono::milliseconds timeout = 10s) const;
		bool wait_for_caption(const std::string &text,
			std::chrono::milliseconds timeout = 10s) const;

		/// Key names as xdotool knows them: "q", "Escape", "F1", "c".
		void press_key(const std::string &key) const;
		/// Window coordinates (the window fills the screen).
		void move_pointer(int x, int y) const;
		/// Buttons: 1 left, 2 middle, 3 right, 4 wheel up, 5 wheel down.
		void button_down(int button) const;
		void button_up(int button) const;
		void click(int button) const;
		/// Press at the start, move to the end in a few steps, release there.
		void drag(int button, int from_x, int from_y, int to_x, int to_y) const;
		/// Writes the whole screen to a PNG file; false when the capture failed.
		bool capture_screen(const std::filesystem::path &png) const;

		/// The window's close request (WM_DELETE_WINDOW), as a window manager sends it.
		bool request_close() const;
		bool terminate() const;
		/// The exit code once the viewer has ended (128 + n after signal n); nullopt on timeout.
		std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = 20s);

		std::string standard_error() const;
		/// One of the viewer's log files ("infos.log", "warnings.log", "errors.log").
		std::string log(const std::string &file) const;
		const std::filesystem::path &working_dir() const { return dir; }
		std::optional<unsigned long> window() const { return window_id; }

	private:
		CommandResult xdotool(const std::vector<std::string> &arguments) const;

		std::filesystem::path dir;
		std::string display_name;
		std::optional<unsigned long> window_id;
		Process viewer;
	};
}
