#pragma once

// Checks of what the extension layer made of the real driver, shared by the tests on the driver as
// it is and on the driver with Mesa's overrides.

#include "loamwick/core/material_quality_type.hpp"

#include <string>

namespace loamwick::test
{
	struct Granted
	{
		MaterialQualityType quality;
		bool shaders, reflections, shadows;
		std::string warnings;
	};

	/// Reads a configuration that asks for everything and checks what was granted.
	void expect_granted(const Granted &expected);

	/// The size of a buffer object made and measured through the engine's pointers.
	int buffer_size_through_pointers();

	bool compiles_a_shader();

	/// The warnings of a driver without shaders when medium quality is asked for.
	extern const std::string no_medium_quality;
}
