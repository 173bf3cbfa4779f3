#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace loamwick::bench
{
	/// The command line shared by the engine's benchmark and the peer.
	struct BenchOptions
	{
		/// The world's folder, which holds its config.xml; the run happens there.
		std::string data_directory = ".";
		/// "F1" (the start map), "F2" (the height map) or "F3" (the start map with static
		/// instancing).
		std::string mode = "F1";
		/// Another map than the start map, for F1 and F3.
		std::string map;
		std::uint32_t frames = 600;
		/// Unmeasured flights before the measured one: they load textures and warm the caches.
		std::uint32_t warmup_passes = 1;
		/// A PPM file of one frame (by default the first of the rest), for comparing the pictures.
		std::string screenshot;
		std::optional<std::uint32_t> screenshot_frame;
		/// A text file with one line per measured frame: its number, milliseconds, visibility
		/// milliseconds and draw calls.
		std::string frame_log;
		bool help = false;
	};

	/// Throws std::invalid_argument naming the first bad argument.
	BenchOptions parse_bench_options(const std::vector<std::string> &arguments);

	std::string bench_usage(const std::string &program);
}
