#pragma once

#include "bench_options.hpp"
#include "bench_report.hpp"

#include <functional>

namespace loamwick::bench
{
	/// The main function of a frame benchmark program: reads loamwick-bench's options, which
	/// `check` may refuse with std::invalid_argument, prints the usage for --help, then runs in
	/// the options' data directory and prints the report. Returns the exit code: 0, 2 for
	/// options it refused (with the usage), 1 for a run that failed (with its message after
	/// `name`).
	int run_bench_program(const std::string &name, int argc, char **argv,
		const std::function<void(const BenchOptions &)> &check,
		const std::function<BenchReport(const BenchOptions &)> &run);
}
