/*
 * Turns the command line into BenchOptions in one pass from left to right, starting from the
 * defaults of the struct. Each value is converted as it is met, while rules that involve the final
 * state wait until the loop is over. Every refusal is a std::invalid_argument whose text is meant
 * for the user.
 */
#include "bench_options.hpp"

#include <cctype>
#include <charconv>
#include <stdexcept>

namespace loamwick::bench
{
	namespace
	{
		std::uint32_t parse_count(const std::string &option, const std::string &text)
		{
			std::uint32_t value = 0;
			const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
			// from_chars stops at the first character that is no digit, so the end test refuses
			// "12x". The error code covers empty text, a minus sign and numbers beyond 32 bits.
			if (error != std::errc{} || end != text.data() + text.size())
			{
				throw std::invalid_argument(option + " needs a whole number, not '" + text + "'");
			}
			return value;
		}

		std::string parse_mode(const std::string &text)
		{
			for (const char *mode : {"F1", "F2", "F3"})
			{
				// Accepts a lower-case f but returns the table's spelling, so "f2" becomes "F2"
				// and later comparisons need one form. The size test guards text[1].
				if (text == mode || (text.size() == 2 && std::tolower(text[0]) == 'f' &&
										text[1] == mode[1]))
				{
					return mode;
				}
			}
			throw std::invalid_argument("--world takes F1, F2 or F3, not '" + text + "'");
		}
	}

	BenchOptions parse_bench_options(const std::vector<std::string> &arguments)
	{
		BenchOptions options;
		for (std::size_t i = 0; i < arguments.size(); ++i)
		{
			const std::string &option = arguments[i];
			if (option == "--help" || option == "-h")
			{
				options.help = true;
				continue;
			}
			// Everything except help takes a value, so this test can precede the name lookup; its
			// message covers both causes.
			if (i + 1 >= arguments.size())
			{
				throw std::invalid_argument("unknown option or missing value: '" + option + "'");
			}
			// Takes the next argument whatever it looks like: "--map --help" asks for a map named
			// "--help".
			const std::string &value = arguments[++i];
			if (option == "--data")
			{
				options.data_directory = value;
			}
			else if (option == "--world")
			{
				options.mode = parse_mode(value);
			}
			else if (option == "--map")
			{
				options.map = value;
			}
			else if (option == "--frames")
			{
				options.frames = parse_count(option, value);
			}
			else if (option == "--warmup")
			{
				options.warmup_passes = parse_count(option, value);
			}
			else if (option == "--screenshot")
			{
				options.screenshot = value;
			}
			else if (option == "--screenshot-frame")
			{
				options.screenshot_frame = parse_count(option, value);
			}
			else if (option == "--frame-log")
			{
				options.frame_log = value;
			}
			else
			{
				throw std::invalid_argument("unknown option '" + option + "'");
			}
		}
		if (options.frames < 2)
		{
			throw std::invalid_argument("--frames needs at least 2 frames");
		}
		// Checked after the loop, so the order of --map and --world does not matter.
		if (!options.map.empty() && options.mode == "F2")
		{
			throw std::invalid_argument("--map goes with F1 or F3, not with the height map");
		}
		return options;
	}

	std::string bench_usage(const std::string &program)
	{
		return "usage: " + program +
			" [--data DIR] [--world F1|F2|F3] [--map NAME] [--frames N] [--warmup PASSES]"
			" [--screenshot FILE.ppm] [--screenshot-frame N] [--frame-log FILE]\n"
			"  Loads the world of DIR (its config.xml) like the viewer's F1, F2 or F3 and draws a\n"
			"  fixed camera flight of N frames (default 600) in a 1024 x 768 window after PASSES\n"
			"  unmeasured flights (default 1). --map loads another map than maps/startmap.gvx.\n"
			"  --screenshot saves frame N (default: the first of the camera's rest);\n"
			"  --frame-log writes one line per measured frame.\n";
	}
}
