#pragma once

#include "command_line.hpp"

namespace loamwick::tool
{
	/// demo-world [--small] DIR: the demo world of the viewer and the tests.
	Command demo_world_command();
	/// stress-world ... DIR: the demo world with a large map for the benchmarks.
	Command stress_world_command();
}
