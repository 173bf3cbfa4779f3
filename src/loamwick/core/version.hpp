#pragma once

#include <string_view>

namespace loamwick
{
	/// The engine's release as "major.minor.patch", the same that its CMake package and its
	/// pkg-config file carry, so a program can tell which engine it was linked with.
	std::string_view version();
}
