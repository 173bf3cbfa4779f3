// loamwick-tool: writes the demo world and tells what the engine's data files hold.

#include "inspect.hpp"

#include "formats/demo_world.hpp"
#include "formats/stress_world.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace
{
	const char *const usage =
		"usage: loamwick-tool demo-world [--small] DIR\n"
		"           writes the demo world into DIR (data/, update.zip and one working\n"
		"           directory per material quality: low/, medium/, high/)\n"
		"       loamwick-tool stress-world [--medium|--large] [--tiles N] [--objects N] [--lights N] DIR\n"
		"           writes the demo world with a larger map maps/stress.gvx for the benchmarks\n"
		"       loamwick-tool inspect FILE...\n"
		"           tells what a map, mesh, DDS, JPEG 2000, zip or other image file holds,\n"
		"           or names the first thing wrong with it\n";

	int demo_world(const std::vector<std::string> &arguments)
	{
		loamwick::formats::demo::DemoOptions options;
		std::string dir;
		for (const auto &argument : arguments)
		{
			if (argument == "--small")
			{
				options.small = true;
			}
			else if (dir.empty() && !argument.starts_with("--"))
			{
				dir = argument;
			}
			else
			{
				std::cerr << usage;
				return 2;
			}
		}
		if (dir.empty())
		{
			std::cerr << usage;
			return 2;
		}
		const auto start = std::chrono::steady_clock::now();
		const auto summary = loamwick::formats::demo::write_demo_world(dir, options);
		const auto seconds =
			std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		std::uint64_t bytes = 0;
		for (const auto &[name, size] : summary.files)
		{
			bytes += size;
		}
		std::cout << "Demo world in " << dir << ": " << summary.map_width << " x "
				  << summary.map_height << " tiles, " << summary.object_count << " objects, "
				  << summary.light_count << " lights, height map " << summary.height_map_size << " x "
				  << summary.height_map_size << "; " << summary.files.size() << " files, "
				  << bytes / 1024 << " KiB, in " << seconds << " s.\n";
		return 0;
	}

	// The engine's readers log into the working directory: keep their log files out of the
	// user's way in a directory of their own that goes when the tool ends.
	class LogDirectory
	{
	public:
		LogDirectory()
			: previous(std::filesystem::current_path()),
			  dir(std::filesystem::temp_directory_path() /
				  ("loamwick-tool-" + std::to_string(static_cast<long>(::getpid()))))
		{
			std::filesystem::create_directories(dir);
			std::filesystem::current_path(dir);
		}
		~LogDirectory()
		{
			std::error_code ignored;
			std::filesystem::current_path(previous, ignored);
			std::filesystem::remove_all(dir, ignored);
		}
		LogDirectory(const LogDirectory &) = delete;
		LogDirectory &operator=(const LogDirectory &) = delete;

	private:
		std::filesystem::path previous;
		std::filesystem::path dir;
	};

	int inspect(const std::vector<std::string> &arguments)
	{
		if (arguments.empty())
		{
			std::cerr << usage;
			return 2;
		}
		std::vector<std::filesystem::path> files;
		for (const auto &argument : arguments)
		{
			files.push_back(std::filesystem::absolute(argument));
		}
		LogDirectory logs;
		bool sound = true;
		for (const auto &file : files)
		{
			sound = loamwick::tool::inspect_file(file, std::cout, std::cerr) && sound;
		}
		return sound ? 0 : 1;
	}
}

int main(int argc, char **argv)
{
	const std::vector<std::string> arguments(argv + std::min(argc, 2), argv + argc);
	const std::string command = argc > 1 ? argv[1] : "";
	try
	{
		if (command == "demo-world")
		{
			return demo_world(arguments);
		}
		if (command == "stress-world")
		{
			return loamwick::formats::stress::run_stress_world_command(arguments, std::cout, std::cerr);
		}
		if (command == "inspect")
		{
			return inspect(arguments);
		}
		std::cerr << usage;
		return command == "help" || command == "--help" ? 0 : 2;
	}
	catch (const std::exception &e)
	{
		std::cerr << "loamwick-tool: " << e.what() << "\n";
		return 1;
	}
}
