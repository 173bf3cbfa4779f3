/*
 * Prints one report twice: as readable lines with units, then as a single RESULT line for scripts.
 * Both forms draw on the same formatting helpers, so their numbers agree to the last digit. The
 * extras follow the common values in both.
 */
#include "bench_report.hpp"

#include <iomanip>
#include <sstream>

namespace loamwick::bench
{
	namespace
	{
		std::string or_missing(const std::optional<double> &value, int decimals)
		{
			// A count of zero prints as "0.0"; "n/a" is kept for a value that was not measured.
			return value ? format_fixed(*value, decimals) : std::string("n/a");
		}

		/// RESULT values carry no spaces, so a line splits on blanks.
		std::string squeeze(std::string text)
		{
			// Replaces blanks one for one, so "height map" becomes "height_map".
			for (char &c : text)
			{
				if (c == ' ' || c == '\t')
				{
					c = '_';
				}
			}
			return text;
		}
	}

	std::string format_fixed(double value, int decimals)
	{
		std::ostringstream stream;
		// Without std::fixed the precision would count significant digits, and 1234.5 at 3 would
		// print as 1.23e+03.
		stream << std::fixed << std::setprecision(decimals) << value;
		return stream.str();
	}

	std::string format_mebibytes(std::uint64_t bytes)
	{
		return format_fixed(static_cast<double>(bytes) / (1024.0 * 1024.0), 1);
	}

	void print_report(std::ostream &stream, const BenchReport &report)
	{
		// Scales the fraction to percent, so 0.1234 gives "12.34". The sign is left off because
		// the RESULT line uses the same text; the readable line adds it when there is a value.
		const std::string share =
			report.visibility_share ? format_fixed(100.0 * *report.visibility_share, 2) : "n/a";
		// These keys are what scripts look up, so renaming one breaks them, while the labels of
		// the readable list below can change freely.
		const std::vector<std::pair<std::string, std::string>> common{
			{"engine", report.engine},
			{"mode", report.mode},
			{"world", report.world},
			{"frames", std::to_string(report.frames.frames)},
			{"load_ms", format_fixed(report.load_milliseconds, 1)},
			{"mean_ms", format_fixed(report.frames.mean, 3)},
			{"median_ms", format_fixed(report.frames.median, 3)},
			{"p99_ms", format_fixed(report.frames.p99, 3)},
			{"fps", format_fixed(report.frames.fps, 1)},
			{"draw_calls", or_missing(report.draw_calls, 1)},
			{"mesh_binds", or_missing(report.mesh_binds, 1)},
			{"visible_objects", or_missing(report.visible_objects, 1)},
			{"visibility_percent", share},
			{"peak_rss_mib", format_mebibytes(report.peak_resident_bytes)}};

		const std::vector<std::pair<const char *, std::string>> lines{
			{"engine", report.engine},
			{"world", report.mode + " " + report.world},
			{"frames", std::to_string(report.frames.frames)},
			{"load time", format_fixed(report.load_milliseconds, 1) + " ms"},
			{"frame time mean", format_fixed(report.frames.mean, 3) + " ms"},
			{"frame time median", format_fixed(report.frames.median, 3) + " ms"},
			{"frame time p99", format_fixed(report.frames.p99, 3) + " ms"},
			{"frames per second", format_fixed(report.frames.fps, 1)},
			{"draw calls per frame", or_missing(report.draw_calls, 1)},
			{"mesh binds per frame", or_missing(report.mesh_binds, 1)},
			{"visible objects per frame", or_missing(report.visible_objects, 1)},
			{"visibility share", share + (report.visibility_share ? " %" : "")},
			{"peak resident memory", format_mebibytes(report.peak_resident_bytes) + " MiB"}};
		for (const auto &[key, value] : lines)
		{
			stream << key << ": " << value << "\n";
		}
		for (const auto &[key, value] : report.extras)
		{
			stream << key << ": " << value << "\n";
		}

		stream << "RESULT";
		for (const auto &[key, value] : common)
		{
			stream << " " << key << "=" << squeeze(value);
		}
		// Extras have free-form keys, so here the key is squeezed as well as the value.
		for (const auto &[key, value] : report.extras)
		{
			stream << " " << squeeze(key) << "=" << squeeze(value);
		}
		stream << std::endl;
	}
}
