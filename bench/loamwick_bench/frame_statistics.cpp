/*
 * Reduces a list of frame times to its summary, with empty input giving zeros or the default
 * result. The helpers index into the list, so they need it sorted and not empty.
 */
#include "frame_statistics.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace loamwick::bench
{
	namespace
	{
		/// Nearest rank: the value at rank ceil(p × n), counted from 1.
		double percentile(const std::vector<double> &sorted, double p)
		{
			// For 250 values and p = 0.99, 247.5 rounds up to rank 248, which is index 247.
			const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
			return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
		}

		double median(const std::vector<double> &sorted)
		{
			const std::size_t n = sorted.size();
			return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
		}
	}

	double mean_of(const std::vector<double> &values)
	{
		if (values.empty())
		{
			return 0.0;
		}
		return std::accumulate(values.begin(), values.end(), 0.0) /
			static_cast<double>(values.size());
	}

	FrameStatistics summarise_frames(std::vector<double> milliseconds)
	{
		FrameStatistics result;
		if (milliseconds.empty())
		{
			return result;
		}
		// Sorts the by-value parameter, so the caller's list keeps its frame order.
		std::sort(milliseconds.begin(), milliseconds.end());
		const double total = std::accumulate(milliseconds.begin(), milliseconds.end(), 0.0);
		result.frames = milliseconds.size();
		result.mean = total / static_cast<double>(result.frames);
		result.median = median(milliseconds);
		result.p99 = percentile(milliseconds, 0.99);
		result.min = milliseconds.front();
		result.max = milliseconds.back();
		// Frames over total time, not the mean of single rates: 10 ms and 30 ms give 50.
		result.fps = total > 0.0 ? 1000.0 * static_cast<double>(result.frames) / total : 0.0;
		return result;
	}
}
