#pragma once

#include <string>

namespace loamwick::bench
{
	/// Writes the back buffer's width × height pixels as a binary PPM, top row first: called
	/// between drawing a frame and swapping, since the front buffer of a virtual display
	/// reads back black. Throws std::runtime_error when the file cannot be written.
	void write_screenshot(const std::string &path, int width, int height);
}
