#pragma once

#include <string>

namespace loamwick::tool
{
	/// The bytes of a mesh file with every position and sub-mesh box multiplied by the factor:
	/// the map format places objects but cannot scale them, so a scaled object gets a copy of its
	/// mesh. Fails with a message naming the file when the file does not hold what its header
	/// says.
	std::string scale_mesh_file(const std::string &bytes, float scale, const std::string &name);
}
