#pragma once

#include "loamwick/core/vec4.hpp"

#include <array>
#include <cstddef>

namespace loamwick
{
	/// The lights of one draw call as shaders read them: one element per light, packed to the
	/// front, in nine arrays.
	struct ShaderLightData
	{
		static constexpr std::size_t max_lights = 8;
		using Array = std::array<Vec4, max_lights>;

		Array position;
		Array object_position;
		Array attenuation;
		Array ambient;
		Array diffuse;
		Array specular;
		Array derived_ambient;
		Array derived_diffuse;
		Array derived_specular;
	};

	static_assert(sizeof(ShaderLightData) == 9 * ShaderLightData::max_lights * sizeof(Vec4),
		"the light arrays are sent to OpenGL as plain floats");
}
