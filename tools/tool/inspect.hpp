#pragma once

#include "command_line.hpp"
#include "data_file.hpp"

#include <ostream>

namespace loamwick::tool
{
	/// Tells what a map, mesh, DDS, JPEG 2000, zip or other image file holds, reading it with the
	/// engine's own readers. Returns false, after naming the first thing wrong, for a broken file.
	bool inspect_file(const DataFile &file, std::ostream &out, std::ostream &err);

	/// inspect FILE...: inspect_file for each file.
	Command inspect_command();
}
