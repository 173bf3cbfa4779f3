#pragma once

#include <filesystem>
#include <ostream>

namespace loamwick::tool
{
	/// Tells what a map, mesh, DDS, JPEG 2000, zip or other image file holds, reading it with the
	/// engine's own readers. Returns false, after naming the first thing wrong, for a broken file.
	bool inspect_file(const std::filesystem::path &file, std::ostream &out, std::ostream &err);
}
