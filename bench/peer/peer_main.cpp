// The peers' program: a map drawn by another engine along loamwick-bench's camera flight, with the
// frame times printed as loamwick-bench prints them.
#include "peer_main.hpp"

#include "bench_main.hpp"
#include "bench_options.hpp"
#include "bench_report.hpp"
#include "camera_path.hpp"
#include "frame_statistics.hpp"
#include "peer_world.hpp"
#include "process_memory.hpp"
#include "screenshot.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <stdexcept>

namespace
{
	using Clock = std::chrono::steady_clock;
	using namespace loamwick;
	using namespace loamwick::bench;
	using namespace loamwick::peer;

	// The window, the aspect ratio and the screenshot all use this one size, so they cannot
	// disagree.
	constexpr int window_width = 1024;
	constexpr int window_height = 768;

	double milliseconds_since(Clock::time_point start)
	{
		return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
	}

	/// The peer's frame is its main thread's work (and the driver's threads'), as loamwick's is.
	double thread_cpu_milliseconds()
	{
		// Counts the processor time of the calling thread alone, so time spent asleep is left out.
		// 2 s and 500,000,000 ns give 2500.
		timespec now{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
		return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
	}

	// The target is the point one forward vector ahead of the eye. Eye, target and up all pass
	// through the same change of axes, so the peer receives them in its own convention.
	void place_camera(PeerScene &peer, const CameraPose &pose)
	{
		const CameraFrame frame = get_camera_frame(pose);
		const auto eye = to_peer_axes(peer, frame.eye);
		const auto target = to_peer_axes(peer, frame.eye + frame.forward);
		const auto up = to_peer_axes(peer, frame.up);
		peer.set_camera(eye.data(), target.data(), up.data());
	}

	// Loads the map, flies the path for warm-up, flies it again with measurements and turns the
	// sums into a report. The peer must be newly made, as the world is added to it here.
	BenchReport run(const BenchOptions &options, PeerScene &peer)
	{
		BenchReport report;
		report.engine = peer.get_engine_name();
		report.mode = options.mode;
		const std::wstring map_name =
			options.map.empty() ? L"maps/startmap.gvx" : utf8_to_wstring(options.map);
		report.world = wstring_to_utf8(map_name);
		PeerWorldLoader loader(peer);
		peer.attach_loader(loader);
		// Read before the map is loaded and again after textures and sky, so the difference covers
		// all three.
		const ProcessMemory before_load = read_process_memory();
		const auto load_start = Clock::now();
		PeerWorld world = loader.load_map(map_name);
		report.load_milliseconds = milliseconds_since(load_start);
		// Textures and sky are timed apart, so the reported load time is that of the map alone.
		const auto texture_start = Clock::now();
		loader.load_textures(world);
		const bool sky_box = loader.load_sky_box();
		const double texture_milliseconds = milliseconds_since(texture_start);
		const ProcessMemory after_load = read_process_memory();

		// loamwick's projection: 60 degrees high, near 1, far 2500.
		peer.set_projection(60.0f * std::numbers::pi_v<float> / 180.0f,
			static_cast<float>(window_width) / window_height, 1.0f, 2500.0f);
		const Vec3 size = world.box_max - world.box_min;
		// The path is laid round the middle of the world's box and sized by its longer horizontal
		// side: a box from (0, 0, 0) to (200, 100, 30) gives the centre (100, 50, 15) and the size
		// 200.
		const CameraPath path((world.box_min + world.box_max) * 0.5f, std::max(size.x, size.y),
			options.frames);
		// Set by every draw_frame call below, so it has to be read before the next call overwrites
		// it.
		double main_thread_cpu = 0.0;
		const auto draw_frame = [&](std::uint32_t frame, bool capture) {
			const double cpu_start = thread_cpu_milliseconds();
			const auto start = Clock::now();
			// On a frame that does not move, the camera keeps the last pose it was given.
			if (path.moves(frame))
			{
				place_camera(peer, path.get_pose(frame));
			}
			// The picture is read before the swap, as the back buffer's contents are not defined
			// after it.
			peer.draw_frame([&] {
				if (capture)
				{
					write_screenshot(options.screenshot, window_width, window_height);
				}
			});
			// Waits until the driver has finished all drawing, so that the frame time includes the
			// rendering and not just the handing over of commands.
			glFinish();
			main_thread_cpu = thread_cpu_milliseconds() - cpu_start;
			return milliseconds_since(start);
		};
		// These passes fly the same path and discard their times, so that work done on first use
		// does not fall into the measured pass. With zero passes, measuring starts at once.
		for (std::uint32_t pass = 0; pass < options.warmup_passes; ++pass)
		{
			for (std::uint32_t frame = 0; frame < path.get_frames(); ++frame)
			{
				draw_frame(frame, false);
			}
		}

		std::vector<double> frame_times;
		std::vector<double> rest_times;
		double draw_calls = 0.0;
		double visible = 0.0;
		double main_thread_cpu_total = 0.0;
		double visibility_total = 0.0;
		double triangles = 0.0;
		double frame_total = 0.0;
		bool visibility_timed = false;
		for (std::uint32_t frame = 0; frame < path.get_frames(); ++frame)
		{
			// The screenshot is taken in the frame after the measured one of the same pose.
			const double milliseconds = draw_frame(frame, false);
			// Added before the screenshot's extra frame, which would replace the value.
			main_thread_cpu_total += main_thread_cpu;
			// Without a chosen frame, the first one at rest is captured. The extra frame's time is
			// not kept, so writing the picture does not distort the results.
			if (!options.screenshot.empty() &&
				frame == options.screenshot_frame.value_or(path.get_first_rest_frame()))
			{
				draw_frame(frame, true);
			}
			frame_times.push_back(milliseconds);
			// Frames at rest are in both lists: the overall statistics include them, and they get
			// a summary of their own.
			if (path.rests(frame))
			{
				rest_times.push_back(milliseconds);
			}
			// Counting happens after the frame's time has been taken, so its cost is not measured.
			const PeerScene::Visible count = peer.count_visible();
			draw_calls += static_cast<double>(count.draw_calls);
			frame_total += milliseconds;
			triangles += static_cast<double>(count.triangles);
			// A negative time means that the peer did not measure its visibility work.
			if (count.visibility_milliseconds >= 0.0)
			{
				visibility_timed = true;
				visibility_total += count.visibility_milliseconds;
			}
			visible += static_cast<double>(count.nodes);
		}
		const ProcessMemory at_end = read_process_memory();

		const double frames = static_cast<double>(frame_times.size());
		report.frames = summarise_frames(frame_times);
		report.draw_calls = draw_calls / frames;
		report.visible_objects = visible / frames;
		report.peak_resident_bytes = at_end.peak_resident;
		// The share is taken from the totals, not averaged over frames: 30 ms of visibility work
		// in 600 ms of frames gives 0.05. It stays unset if no frame was timed for it.
		if (visibility_timed && frame_total > 0.0)
		{
			report.visibility_share = visibility_total / frame_total;
		}
		const FrameStatistics rest = summarise_frames(rest_times);
		report.add_extra("objects", std::to_string(world.tiles + world.placed_objects));
		report.add_extra("lights", std::to_string(world.lights));
		report.add_extra("main_thread_cpu_ms", format_fixed(main_thread_cpu_total / frames, 3));
		report.add_extra("mergeable_objects", std::to_string(world.mergeable_objects));
		// A peer that counts no triangles gets no such entry, instead of a misleading zero.
		if (triangles > 0.0)
		{
			report.add_extra("triangles_per_frame", format_fixed(triangles / frames, 0));
		}
		report.add_extra("rest_frames", std::to_string(rest.frames));
		report.add_extra("rest_mean_ms", format_fixed(rest.mean, 3));
		report.add_extra("texture_load_ms", format_fixed(texture_milliseconds, 1));
		report.add_extra("meshes", std::to_string(world.meshes));
		report.add_extra("textures", std::to_string(world.textures));
		report.add_extra("untextured_materials", std::to_string(world.untextured_materials));
		report.add_extra("sky_box", sky_box ? "1" : "0");
		report.add_extra("transform_error", format_fixed(world.transform_error, 6));
		report.add_extra("rss_before_load_mib", format_mebibytes(before_load.resident));
		report.add_extra("rss_after_load_mib", format_mebibytes(after_load.resident));
		report.add_extra("heap_before_load_mib", format_mebibytes(before_load.heap_in_use));
		report.add_extra("heap_after_load_mib", format_mebibytes(after_load.heap_in_use));
		report.add_extra("path_centre", format_fixed(path.get_centre().x, 1) + "," +
				format_fixed(path.get_centre().y, 1) + "," + format_fixed(path.get_centre().z, 1));
		report.add_extra("path_radius", format_fixed(path.get_radius(), 1));
		return report;
	}
}

namespace loamwick::peer
{
	// Hands the shared bench program two callbacks: one refuses modes this peer does not draw, the
	// other makes the peer and runs the flight. The modes and the factory are captured by
	// reference, so both have to last until the call returns.
	int run_peer_program(int argc, char **argv, const std::vector<std::string> &modes,
		const PeerFactory &factory)
	{
		const auto check = [&](const BenchOptions &options) {
			if (std::find(modes.begin(), modes.end(), options.mode) != modes.end())
			{
				return;
			}
			std::string accepted;
			// Joins the modes for the message: F1 and F3 become "--world F1 or F3", and a single
			// mode has no "or".
			for (const std::string &mode : modes)
			{
				accepted += (accepted.empty() ? "--world " : " or ") + mode;
			}
			throw std::invalid_argument("this peer draws maps as " + accepted + " does");
		};
		return run_bench_program(argv[0], argc, argv, check, [&](const BenchOptions &options) {
			// The peer belongs to this callback, so its window closes when the run ends, also when
			// the run throws and the exception is caught further up.
			const std::unique_ptr<PeerScene> peer =
				factory(window_width, window_height, options.mode);
			return run(options, *peer);
		});
	}
}
