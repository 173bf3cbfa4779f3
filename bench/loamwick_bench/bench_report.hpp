#pragma once

#include "frame_statistics.hpp"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace loamwick::bench
{
	/// What one run measured, printed alike by the engine's benchmark and by the peer so that
	/// their outputs line up.
	struct BenchReport
	{
		std::string engine;
		/// "F1", "F2" or "F3".
		std::string mode;
		/// The map or height map that was loaded.
		std::string world;
		double load_milliseconds = 0.0;
		FrameStatistics frames;
		/// Means per frame; empty where the engine does not count them.
		std::optional<double> draw_calls;
		std::optional<double> mesh_binds;
		std::optional<double> visible_objects;
		/// Part of the frame time spent finding what the camera sees, 0 to 1.
		std::optional<double> visibility_share;
		std::uint64_t peak_resident_bytes = 0;
		/// Further measurements, printed after the common ones in this order.
		std::vector<std::pair<std::string, std::string>> extras;

		void add_extra(const std::string &key, const std::string &value)
		{
			extras.emplace_back(key, value);
		}
	};

	/// One "key: value" line per measurement, then a single "RESULT key=value …" line that
	/// scripts collect into tables.
	void print_report(std::ostream &stream, const BenchReport &report);

	/// A fixed number of decimals.
	std::string format_fixed(double value, int decimals);
	std::string format_mebibytes(std::uint64_t bytes);
}
