/*
 * Builds two command records, each joining a usage line and a help text with the function that
 * writes the world. The demo writer parses its arguments here and prints a summary of what was
 * written. The stress writer hands its arguments and both output streams on unparsed and returns
 * the result as the exit code.
 */
#include "world_commands.hpp"

#include "formats/demo_world.hpp"
#include "formats/stress_world.hpp"

#include <chrono>
#include <cstdint>

namespace loamwick::tool
{
	namespace
	{
		int write_demo_world(const std::vector<std::string> &arguments, const Output &output)
		{
			const ParsedArguments parsed = parse_arguments(arguments, {{"--small"}, {}});
			expect_names(parsed, 1, 1);
			formats::demo::DemoOptions options;
			options.small = parsed.has("--small");
			const std::string &dir = parsed.names[0];
			// A steady clock is not moved by changes to the system time, so the duration cannot
			// come out negative.
			const auto start = std::chrono::steady_clock::now();
			const auto summary = formats::demo::write_demo_world(dir, options);
			const auto seconds =
				std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
			// Summed in 64 bits, so a total above 4 GiB does not wrap.
			std::uint64_t bytes = 0;
			for (const auto &[name, size] : summary.files)
			{
				bytes += size;
			}
			// The size is divided as an integer and so rounded down: 2047 bytes are shown as 1
			// KiB.
			output.out << "Demo world in " << dir << ": " << summary.map_width << " x "
					   << summary.map_height << " tiles, " << summary.object_count << " objects, "
					   << summary.light_count << " lights, height map " << summary.height_map_size
					   << " x " << summary.height_map_size << "; " << summary.files.size() << " files, "
					   << bytes / 1024 << " KiB, in " << seconds << " s.\n";
			return 0;
		}

		int write_stress_world(const std::vector<std::string> &arguments, const Output &output)
		{
			return formats::stress::run_stress_world_command(arguments, output.out, output.err);
		}
	}

	Command demo_world_command()
	{
		// The options are spelled out here and again in write_demo_world's parse_arguments call,
		// so a new one has to be added in both places.
		return {"demo-world", "[--small] DIR", "writes the demo world into DIR",
			"Writes the demo world into DIR: data/ (the directory archive with the map, meshes,\n"
			"textures, shaders and resource lists), update.zip (a zip archive that replaces a few\n"
			"textures) and one working directory per material quality, low/, medium/ and high/,\n"
			"each with its config.xml. Start the viewer in one of them.\n"
			"\n"
			"options:\n"
			"  --small     a 16 x 16 tile map with small textures, as the end-to-end tests use\n",
			write_demo_world};
	}

	Command stress_world_command()
	{
		return {"stress-world",
			"[--medium|--large] [--tiles N] [--objects N] [--lights N] [--seed N] DIR",
			"writes the demo world with a large map for the benchmarks",
			"Writes the demo world into DIR with a larger map, maps/stress.gvx, for the frame\n"
			"benchmarks.\n"
			"\n"
			"options:\n"
			"  --medium    the medium plan (the default)\n"
			"  --large     the large plan\n"
			"  --tiles N   N x N tiles\n"
			"  --objects N placed objects\n"
			"  --lights N  lights\n"
			"  --seed N    the seed of the placement\n",
			write_stress_world};
	}
}
