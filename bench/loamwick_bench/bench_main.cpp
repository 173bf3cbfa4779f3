/*
 * Takes a benchmark program from its command line to its exit code in two guarded stages: options
 * first, then the run. Separate try blocks keep a std::invalid_argument thrown during the run from
 * being reported as a usage error.
 */
#include "bench_main.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace loamwick::bench
{
	int run_bench_program(const std::string &name, int argc, char **argv,
		const std::function<void(const BenchOptions &)> &check,
		const std::function<BenchReport(const BenchOptions &)> &run)
	{
		BenchOptions options;
		try
		{
			options = parse_bench_options(std::vector<std::string>(argv + 1, argv + argc));
			check(options);
		}
		catch (const std::invalid_argument &e)
		{
			std::cerr << name << ": " << e.what() << "\n" << bench_usage(argv[0]);
			return 2;
		}
		// Parsing and `check` come first, so a bad option wins over --help.
		if (options.help)
		{
			std::cout << bench_usage(argv[0]);
			return 0;
		}
		try
		{
			// A missing directory throws here and ends in exit code 1.
			std::filesystem::current_path(options.data_directory);
			const BenchReport report = run(options);
			print_report(std::cout, report);
			return 0;
		}
		catch (const ExtendedException &e)
		{
			std::cerr << name << ": " << wstring_to_utf8(e.get_text()) << std::endl;
		}
		catch (const std::exception &e)
		{
			std::cerr << name << ": " << e.what() << std::endl;
		}
		return 1;
	}
}
