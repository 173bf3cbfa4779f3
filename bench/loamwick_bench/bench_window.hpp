#pragma once

namespace loamwick::bench
{
	/// The size of every benchmark's window, the viewer's.
	inline constexpr int window_width = 1024;
	inline constexpr int window_height = 768;

	/// Opens the benchmarks' OpenGL window with the caption: 8 bits per colour channel and alpha,
	/// a 24-bit depth and an 8-bit stencil buffer, double-buffered, and no waiting for the
	/// display's refresh, so that a loop runs as fast as the driver draws. Fails with
	/// std::runtime_error and SDL's message.
	void open_window(const char *caption);
}
