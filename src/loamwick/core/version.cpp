/*
 * Compiles the build's version macro in behind a single function.
 */
#include "loamwick/core/version.hpp"

#ifndef LOAMWICK_VERSION
#error "LOAMWICK_VERSION is set by the build from the project's version"
#endif

namespace loamwick
{
	std::string_view version()
	{
		return LOAMWICK_VERSION;
	}
}
