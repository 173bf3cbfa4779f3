#pragma once

#include "loamwick/core/enum_util.hpp"
#include "loamwick/shader/parameter_type.hpp"
#include "loamwick/shader/shader_light_data.hpp"

#include <cstdint>
#include <string>

namespace loamwick
{
	/// The quantities the engine feeds into uniforms by itself while drawing.
	enum class AutoParameterType : int
	{
		time = 0,
		cos_time = 1,
		sin_time = 2,
		tan_time = 3,
		packed_time = 4,
		light_count = 5,
		light_ambient_color = 6,
		light_diffuse_color = 7,
		light_specular_color = 8,
		light_attenuation = 9,
		light_position = 10,
		light_object_position = 11,
		light_ambient_color_array = 12,
		light_diffuse_color_array = 13,
		light_specular_color_array = 14,
		light_attenuation_array = 15,
		light_position_array = 16,
		light_object_position_array = 17,
		scene_ambient_color = 18,
		surface_ambient_color = 19,
		surface_diffuse_color = 20,
		surface_specular_color = 21,
		surface_emissive_color = 22,
		surface_shininess = 23,
		surface_specular_color_and_shininess = 24,
		derived_scene_ambient_color = 25,
		derived_scene_color = 26,
		derived_light_ambient_color = 27,
		derived_light_diffuse_color = 28,
		derived_light_specular_color = 29,
		derived_light_ambient_color_array = 30,
		derived_light_diffuse_color_array = 31,
		derived_light_specular_color_array = 32,
		texture_size = 33,
		inverse_texture_size = 34,
		packed_texture_size = 35,
		fog_color = 36,
		fog_params = 37,
		world_matrix_4x3 = 38,
		world_matrix_triple_vec4 = 39,
		bone_matrices_4x3 = 40,
		bone_matrices_triple_vec4 = 41,
		bone_dual_quaternions = 42,
		shadow_matrix = 43,
		reflection_matrix = 44,
		texture_1d = 45,
		texture_2d = 46,
		texture_3d = 47,
		texture_cube = 48,
		texture_1d_shadow = 49,
		texture_2d_shadow = 50,
		camera_position = 51,
		z_params = 52
	};

	/// What extra value an automatic parameter carries and how many elements it sends:
	/// 0 a light index (one element), 1 to 4 an array size n (n to 4n elements), 5 to 8 nothing
	/// (one to four elements), 9 a texture name (one element). The rows name them through
	/// `ArrayKinds`.
	using ArrayKind = std::uint32_t;

	struct ArrayKinds
	{
		static constexpr ArrayKind light_index = 0;
		/// An array whose size the extra integer gives, `width` elements per entry.
		static constexpr ArrayKind sized(ArrayKind width) { return width; }
		/// A fixed number of elements, no extra value.
		static constexpr ArrayKind fixed(ArrayKind elements) { return 4 + elements; }
		static constexpr ArrayKind texture_name = 9;
	};

	/// What an automatic value is computed from, which says for how long it stays the same while
	/// a list of objects is drawn: scene values for the whole list, surface values for every
	/// draw call of one material, transform and light values change from object to object.
	enum class AutoParameterSourceType : int
	{
		nothing = 0,
		scene = 1,
		surface = 2,
		transform = 3,
		lights = 4,
		texture = 5
	};

	/// One row of the table: everything the engine knows of an automatic parameter. A light value
	/// names the array of `ShaderLightData` it reads; one element of it when its kind is a light
	/// index, else the whole array.
	struct AutoParameterEntry
	{
		AutoParameterType value;
		std::wstring name;
		ParameterType parameter_type;
		ArrayKind array_kind;
		AutoParameterSourceType source;
		ShaderLightData::Array ShaderLightData::*light_values = nullptr;
	};

	struct AutoParameterTypeName
	{
		static constexpr const wchar_t *name = L"AutoParameterType";
		static void insert_rows(EnumRows<AutoParameterType, AutoParameterEntry> &rows);
	};

	LOAMWICK_ENUM_TRAITS(AutoParameterType, AutoParameterTypeName, AutoParameterEntry)

	class AutoParameterUtil : public EnumUtil<AutoParameterType, AutoParameterTypeName,
								  AutoParameterEntry>
	{
	public:
		static constexpr ArrayKind light_index_kind = ArrayKinds::light_index;
		static constexpr ArrayKind texture_kind = ArrayKinds::texture_name;

		/// Number of elements an automatic parameter of the kind sends, given its extra value.
		static std::uint32_t get_array_size(ArrayKind array_kind, std::int32_t extra);

		static AutoParameterSourceType get_source(AutoParameterType type)
		{
			return get_data(type).source;
		}

		/// The light array a light value reads; internal_error for any other type.
		static const ShaderLightData::Array &get_light_values(AutoParameterType type,
			const ShaderLightData &lights);
		/// One indexed light's value, not an array of them.
		static bool is_one_light(AutoParameterType type);

		static bool has_extra_integer(ArrayKind array_kind) { return array_kind <= 4; }
		static bool has_texture_name(ArrayKind array_kind) { return array_kind == texture_kind; }
	};
}
