#pragma once

#include "loamwick/shader/auto_parameter_type.hpp"
#include "loamwick/shader/parameter_type.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace loamwick
{
	class ConstantParameter;
	class Texture;

	/// An automatic parameter matched to its uniform, ready to send while drawing.
	struct AutoParameterData
	{
		/// What the engine fills the uniform with.
		AutoParameterType auto_type;
		/// The uniform's type.
		ParameterType type;
		/// The uniform's location in the program.
		std::int32_t location;
		/// Elements to send.
		std::uint32_t array_size;
		/// Light index or array size.
		std::int32_t extra;
	};

	/// A constant parameter matched to its uniform. Holds the parameter, so the values stay valid
	/// however the parameter list is changed afterwards.
	struct ConstantParameterData
	{
		/// The uniform's type.
		ParameterType type;
		/// The uniform's location in the program.
		std::int32_t location;
		/// The number of elements to send.
		std::uint32_t count;
		/// The parameter that holds the values.
		std::shared_ptr<const ConstantParameter> parameter;
	};

	/// A texture for a sampler uniform, bound to the unit the uniform received.
	struct TextureData
	{
		/// The texture.
		std::shared_ptr<Texture> texture;
		/// The texture unit its sampler was given.
		std::uint32_t unit;
	};

	using AutoParameterDatas = std::vector<AutoParameterData>;
	using ConstantParameterDatas = std::vector<ConstantParameterData>;
	using TextureDatas = std::vector<TextureData>;
}
