#pragma once

#include "e2e/harness/process.hpp"

#include <memory>
#include <string>

namespace loamwick::e2e
{
	/// A private Xvfb server for one test: it picks a free display number itself (-displayfd),
	/// so tests can run in parallel. The screen has the viewer's window size, so a capture of the
	/// root window is a capture of the viewer. Stopped by the destructor.
	class VirtualDisplay
	{
	public:
		static constexpr int width = 1024;
		static constexpr int height = 768;

		VirtualDisplay();
		~VirtualDisplay();
		VirtualDisplay(const VirtualDisplay &) = delete;
		VirtualDisplay &operator=(const VirtualDisplay &) = delete;

		/// ":n", the value for DISPLAY.
		const std::string &name() const { return display_name; }

	private:
		std::unique_ptr<Process> server;
		std::string display_name;
	};
}
