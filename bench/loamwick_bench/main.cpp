// loamwick-bench: loads a world like the viewer's F1, F2 or F3 and draws a fixed camera flight
// in a 1024 × 768 window with no frame limiter, then prints what it measured.
#include "bench_main.hpp"
#include "bench_options.hpp"
#include "bench_window.hpp"
#include "bench_report.hpp"
#include "camera_path.hpp"
#include "engine_counters.hpp"
#include "frame_statistics.hpp"
#include "process_memory.hpp"
#include "screenshot.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/file_bytes.hpp"
#include "viewer.hpp"

#include <SDL.h>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace
{
	using Clock = std::chrono::steady_clock;
	using namespace loamwick;
	using namespace loamwick::bench;

	double milliseconds_since(Clock::time_point start)
	{
		return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
	}

	double clock_milliseconds(clockid_t clock)
	{
		timespec now{};
		clock_gettime(clock, &now);
		return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
	}

	/// CPU time of the calling thread: the engine's and the driver's work on the main thread,
	/// apart from the driver's rasterising threads and from waiting.
	double thread_cpu_milliseconds()
	{
		return clock_milliseconds(CLOCK_THREAD_CPUTIME_ID);
	}

	/// CPU time of every thread of the process, the rasterising threads included: the work a
	/// frame takes, which on a shared machine moves less than the time it takes.
	double process_cpu_milliseconds()
	{
		return clock_milliseconds(CLOCK_PROCESS_CPUTIME_ID);
	}

	/// Everything the window system wants handled, so that the window stays responsive.
	void drain_events()
	{
		SDL_Event event;
		while (SDL_PollEvent(&event))
		{
		}
	}

	std::wstring world_name(const BenchOptions &options)
	{
		if (options.mode == "F2")
		{
			return L"terrain/map.dds";
		}
		return options.map.empty() ? L"maps/startmap.gvx" : utf8_to_wstring(options.map);
	}

	/// What the viewer's F1, F2 or F3 does, with another map when one is named.
	void load_world(Viewer &viewer, const BenchOptions &options)
	{
		if (options.map.empty())
		{
			viewer.load_world(options.mode == "F1" ? 0 : (options.mode == "F2" ? 1 : 2));
			return;
		}
		glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
		viewer.load_map(world_name(options), options.mode == "F3");
		viewer.set_daylight(true);
	}

	CameraPath make_path(const Viewer &viewer, std::uint32_t frames)
	{
		const Scene::Bounds bounds = viewer.get_bounding_box();
		const Vec3 size = bounds.max - bounds.min;
		return CameraPath((bounds.min + bounds.max) * 0.5f, std::max(size.x, size.y), frames);
	}

	struct FrameSample
	{
		double frame_milliseconds = 0.0;
		double visibility_milliseconds = 0.0;
		double main_thread_cpu_milliseconds = 0.0;
		double process_cpu_milliseconds = 0.0;
		FrameCounters counters;
		std::size_t visible_objects = 0;
	};

	/// One frame of the flight: the camera's visibility work (only when it moved), the passes,
	/// the swap, and the wait until the driver has finished.
	FrameSample draw_frame(Viewer &viewer, const CameraPose &pose, bool moved,
		const std::string &screenshot = {})
	{
		FrameSample sample;
		const FrameCounters before = read_frame_counters(viewer);
		const double cpu_start = thread_cpu_milliseconds();
		const double process_cpu_start = process_cpu_milliseconds();
		const auto start = Clock::now();
		drain_events();
		if (moved)
		{
			glMatrixMode(GL_MODELVIEW);
			glLoadTransposeMatrixf(get_view_matrix(pose).data());
			const auto visibility_start = Clock::now();
			viewer.update_camera();
			sample.visibility_milliseconds = milliseconds_since(visibility_start);
		}
		viewer.draw(false);
		if (!screenshot.empty())
		{
			write_screenshot(screenshot, window_width, window_height);
		}
		SDL_GL_SwapBuffers();
		glFinish();
		sample.frame_milliseconds = milliseconds_since(start);
		sample.main_thread_cpu_milliseconds = thread_cpu_milliseconds() - cpu_start;
		sample.process_cpu_milliseconds = process_cpu_milliseconds() - process_cpu_start;
		sample.counters = read_frame_counters(viewer) - before;
		sample.visible_objects = count_visible_objects(viewer);
		return sample;
	}

	BenchReport run(const BenchOptions &options)
	{
		BenchReport report;
		report.engine = "loamwick";
		report.mode = options.mode;
		report.world = wstring_to_utf8(world_name(options));

		Viewer viewer;
		viewer.init(window_width, window_height);
		const ProcessMemory before_load = read_process_memory();

		const Scene::Counters before_load_work = viewer.get_counters();
		const auto load_start = Clock::now();
		load_world(viewer, options);
		report.load_milliseconds = milliseconds_since(load_start);
		const Scene::Counters load_work = viewer.get_counters();
		const ProcessMemory after_load = read_process_memory();
		const unsigned open_files = count_open_data_files();
		const FileBytesInUse files_after_load = get_file_bytes_in_use();

		// Every object chooses its lights again when a light switches: at night among all the
		// map's lights, by day the sun alone.
		auto timed = Clock::now();
		viewer.set_daylight(false);
		const double night_selection = milliseconds_since(timed);
		timed = Clock::now();
		viewer.set_daylight(true);
		const double day_selection = milliseconds_since(timed);

		const CameraPath path = make_path(viewer, options.frames);
		for (std::uint32_t pass = 0; pass < options.warmup_passes; ++pass)
		{
			for (std::uint32_t frame = 0; frame < path.get_frames(); ++frame)
			{
				draw_frame(viewer, path.get_pose(frame), path.moves(frame));
			}
		}

		std::vector<double> frame_times;
		std::vector<double> rest_times;
		double visibility_total = 0.0;
		double main_thread_cpu_total = 0.0;
		double process_cpu_total = 0.0;
		double frame_total = 0.0;
		FrameCounters totals;
		FrameCounters rest_totals;
		double visible_total = 0.0;
		std::ofstream frame_log;
		if (!options.frame_log.empty())
		{
			frame_log.open(options.frame_log);
			frame_log << "# frame milliseconds visibility_milliseconds draw_calls\n";
		}
		for (std::uint32_t frame = 0; frame < path.get_frames(); ++frame)
		{
			const FrameSample sample = draw_frame(viewer, path.get_pose(frame), path.moves(frame));
			if (frame_log.is_open())
			{
				frame_log << frame << " " << sample.frame_milliseconds << " "
						  << sample.visibility_milliseconds << " " << sample.counters.draw_calls
						  << "\n";
			}
			// The picture comes from an unmeasured frame after the measured one, with the camera
			// left where it was.
			if (!options.screenshot.empty() &&
				frame == options.screenshot_frame.value_or(path.get_first_rest_frame()))
			{
				draw_frame(viewer, path.get_pose(frame), false, options.screenshot);
			}
			frame_times.push_back(sample.frame_milliseconds);
			frame_total += sample.frame_milliseconds;
			visibility_total += sample.visibility_milliseconds;
			main_thread_cpu_total += sample.main_thread_cpu_milliseconds;
			process_cpu_total += sample.process_cpu_milliseconds;
			totals += sample.counters;
			visible_total += static_cast<double>(sample.visible_objects);
			if (path.rests(frame))
			{
				rest_times.push_back(sample.frame_milliseconds);
				rest_totals += sample.counters;
			}
		}
		const ProcessMemory at_end = read_process_memory();
		// The flight has loaded every texture in view on first use.
		const FileBytesInUse files_after_flight = get_file_bytes_in_use();
		const WorldCounts counts = count_world(viewer);
		// What stays once the world is gone: the loaded meshes and textures, and any file bytes
		// the load would have kept.
		viewer.clear();
		viewer.update_camera();
		const ProcessMemory after_clear = read_process_memory();

		const double frames = static_cast<double>(frame_times.size());
		report.frames = summarise_frames(frame_times);
		report.draw_calls = static_cast<double>(totals.draw_calls) / frames;
		report.mesh_binds = static_cast<double>(totals.mesh_binds) / frames;
		report.visible_objects = visible_total / frames;
		report.visibility_share = frame_total > 0.0 ? visibility_total / frame_total : 0.0;
		report.peak_resident_bytes = at_end.peak_resident;

		const FrameStatistics rest = summarise_frames(rest_times);
		report.add_extra("objects", std::to_string(counts.objects));
		report.add_extra("lights", std::to_string(counts.lights));
		report.add_extra("main_thread_cpu_ms", format_fixed(main_thread_cpu_total / frames, 3));
		report.add_extra("process_cpu_ms", format_fixed(process_cpu_total / frames, 3));
		report.add_extra("material_setups_per_frame",
			format_fixed(static_cast<double>(totals.material_setups) / frames, 1));
		report.add_extra("index_ranges_per_frame",
			format_fixed(static_cast<double>(totals.index_ranges) / frames, 1));
		report.add_extra("triangles_per_frame",
			format_fixed(static_cast<double>(totals.triangles) / frames, 0));
		report.add_extra("rest_frames", std::to_string(rest.frames));
		report.add_extra("rest_mean_ms", format_fixed(rest.mean, 3));
		report.add_extra("rest_index_queries", std::to_string(rest_totals.index_queries));
		report.add_extra("index_queries_per_frame",
			format_fixed(static_cast<double>(totals.index_queries) / frames, 2));
		report.add_extra("load_index_insertions",
			std::to_string(load_work.index_insertions - before_load_work.index_insertions));
		report.add_extra("load_index_removals",
			std::to_string(load_work.index_removals - before_load_work.index_removals));
		report.add_extra("load_light_selections",
			std::to_string(load_work.light_selections - before_load_work.light_selections));
		report.add_extra("light_selection_night_ms", format_fixed(night_selection, 1));
		report.add_extra("light_selection_day_ms", format_fixed(day_selection, 1));
		report.add_extra("rss_before_load_mib", format_mebibytes(before_load.resident));
		report.add_extra("rss_after_load_mib", format_mebibytes(after_load.resident));
		report.add_extra("peak_rss_after_load_mib", format_mebibytes(after_load.peak_resident));
		report.add_extra("heap_before_load_mib", format_mebibytes(before_load.heap_in_use));
		report.add_extra("heap_after_load_mib", format_mebibytes(after_load.heap_in_use));
		report.add_extra("heap_per_object_bytes",
			format_fixed(counts.objects == 0
					? 0.0
					: (static_cast<double>(after_load.heap_in_use) -
						  static_cast<double>(before_load.heap_in_use)) /
						static_cast<double>(counts.objects),
				1));
		report.add_extra("heap_kept_after_clear_mib",
			format_mebibytes(after_clear.heap_in_use - std::min(after_clear.heap_in_use,
															 before_load.heap_in_use)));
		report.add_extra("open_data_files_after_load", std::to_string(open_files));
		report.add_extra("data_sources_after_load", std::to_string(files_after_load.sources));
		report.add_extra("file_bytes_after_load", std::to_string(files_after_load.bytes));
		report.add_extra("file_bytes_after_flight", std::to_string(files_after_flight.bytes));
		report.add_extra("path_centre", format_fixed(path.get_centre().x, 1) + "," +
				format_fixed(path.get_centre().y, 1) + "," + format_fixed(path.get_centre().z, 1));
		report.add_extra("path_radius", format_fixed(path.get_radius(), 1));
		return report;
	}
}

int main(int argc, char **argv)
{
	return run_bench_program(
		"loamwick-bench", argc, argv, [](const BenchOptions &) {},
		[](const BenchOptions &options) {
			open_window("loamwick-bench");
			// SDL goes down with the window, also when the run fails.
			struct SdlQuit
			{
				~SdlQuit() { SDL_Quit(); }
			} quit;
			return run(options);
		});
}
