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
		/// Lights a draw call uses at most.
		static constexpr std::size_t max_lights = 8;
		/// One value per light.
		using Array = std::array<Vec4, max_lights>;

		/// The lights' positions in eye coordinates.
		Array position;
		/// The lights' positions in object coordinates.
		Array object_position;
		/// The lights' attenuation factors and radius offsets.
		Array attenuation;
		/// The lights' ambient colours.
		Array ambient;
		/// The lights' diffuse colours.
		Array diffuse;
		/// The lights' specular colours.
		Array specular;
		/// The ambient colours multiplied by the material's ambient colour.
		Array derived_ambient;
		/// The diffuse colours multiplied by the material's diffuse colour.
		Array derived_diffuse;
		/// The specular colours multiplied by the material's specular colour.
		Array derived_specular;
	};

	static_assert(sizeof(ShaderLightData) == 9 * ShaderLightData::max_lights * sizeof(Vec4),
		"the light arrays are sent to OpenGL as plain floats");
}
