#pragma once

#include <cstddef>
#include <vector>

namespace loamwick::bench
{
	/// Frame times of one measured run, in milliseconds.
	struct FrameStatistics
	{
		std::size_t frames = 0;
		double mean = 0.0;
		double median = 0.0;
		/// The smallest time that at least 99 % of the frames do not exceed (nearest rank).
		double p99 = 0.0;
		double min = 0.0;
		double max = 0.0;
		/// Frames over the sum of their times.
		double fps = 0.0;
	};

	/// All zero for no frames.
	FrameStatistics summarise_frames(std::vector<double> milliseconds);

	/// The mean of the values, zero for none.
	double mean_of(const std::vector<double> &values);
}
