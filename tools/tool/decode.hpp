#pragma once

#include "command_line.hpp"

namespace loamwick::tool
{
	/// decode IMAGE OUT.png: what the engine's image readers make of a file, as a PNG.
	Command decode_command();
}
