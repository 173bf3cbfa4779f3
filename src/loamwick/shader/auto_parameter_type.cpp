#include "loamwick/shader/auto_parameter_type.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"

#include <algorithm>
#include <cstdint>

namespace loamwick
{
	void AutoParameterTypeName::insert_rows(EnumRows<AutoParameterType, AutoParameterEntry> &rows)
	{
		using A = AutoParameterType;
		using P = ParameterType;
		rows.add({A::time, L"time", P::float1, 5});
		rows.add({A::cos_time, L"cos_time", P::float1, 5});
		rows.add({A::sin_time, L"sin_time", P::float1, 5});
		rows.add({A::tan_time, L"tan_time", P::float1, 5});
		rows.add({A::packed_time, L"packed_time", P::vec4, 5});
		rows.add({A::light_count, L"light_count", P::int1, 5});
		rows.add({A::light_ambient_color, L"light_ambient_color", P::vec4, 0});
		rows.add({A::light_diffuse_color, L"light_diffuse_color", P::vec4, 0});
		rows.add({A::light_specular_color, L"light_specular_color", P::vec4, 0});
		rows.add({A::light_attenuation, L"light_attenuation", P::vec4, 0});
		rows.add({A::light_position, L"light_position", P::vec4, 0});
		rows.add({A::light_object_position, L"light_object_position", P::vec4, 0});
		rows.add({A::light_ambient_color_array, L"light_ambient_color_array", P::vec4, 1});
		rows.add({A::light_diffuse_color_array, L"light_diffuse_color_array", P::vec4, 1});
		rows.add({A::light_specular_color_array, L"light_specular_color_array", P::vec4, 1});
		rows.add({A::light_attenuation_array, L"light_attenuation_array", P::vec4, 1});
		rows.add({A::light_position_array, L"light_position_array", P::vec4, 1});
		rows.add({A::light_object_position_array, L"light_object_position_array", P::vec4, 1});
		rows.add({A::scene_ambient_color, L"scene_ambient_color", P::vec4, 5});
		rows.add({A::surface_ambient_color, L"surface_ambient_color", P::vec4, 5});
		rows.add({A::surface_diffuse_color, L"surface_diffuse_color", P::vec4, 5});
		rows.add({A::surface_specular_color, L"surface_specular_color", P::vec4, 5});
		rows.add({A::surface_emissive_color, L"surface_emissive_color", P::vec4, 5});
		rows.add({A::surface_shininess, L"surface_shininess", P::float1, 5});
		rows.add({A::surface_specular_color_and_shininess,
			L"surface_specular_color_and_shininess", P::vec4, 5});
		rows.add({A::derived_scene_ambient_color, L"derived_scene_ambient_color", P::vec4, 5});
		rows.add({A::derived_scene_color, L"derived_scene_color", P::vec4, 5});
		rows.add({A::derived_light_ambient_color, L"derived_light_ambient_color", P::vec4, 0});
		rows.add({A::derived_light_diffuse_color, L"derived_light_diffuse_color", P::vec4, 0});
		rows.add({A::derived_light_specular_color, L"derived_light_specular_color", P::vec4, 0});
		rows.add({A::derived_light_ambient_color_array, L"derived_light_ambient_color_array",
			P::vec4, 1});
		rows.add({A::derived_light_diffuse_color_array, L"derived_light_diffuse_color_array",
			P::vec4, 1});
		rows.add({A::derived_light_specular_color_array, L"derived_light_specular_color_array",
			P::vec4, 1});
		rows.add({A::texture_size, L"texture_size", P::ivec3, 9});
		rows.add({A::inverse_texture_size, L"inverse_texture_size", P::vec3, 9});
		rows.add({A::packed_texture_size, L"packed_texture_size", P::vec4, 9});
		rows.add({A::fog_color, L"fog_color", P::vec4, 5});
		rows.add({A::fog_params, L"fog_params", P::vec4, 5});
		rows.add({A::world_matrix_4x3, L"world_matrix_4x3", P::mat4x3, 5});
		rows.add({A::world_matrix_triple_vec4, L"world_matrix_triple_vec4", P::vec4, 7});
		rows.add({A::bone_matrices_4x3, L"bone_matrices_4x3", P::mat4x3, 1});
		rows.add({A::bone_matrices_triple_vec4, L"bone_matrices_triple_vec4", P::vec4, 3});
		rows.add({A::bone_dual_quaternions, L"bone_dual_quaternions", P::vec4, 2});
		rows.add({A::shadow_matrix, L"shadow_matrix", P::mat4, 5});
		rows.add({A::reflection_matrix, L"reflection_matrix", P::mat4, 5});
		rows.add({A::texture_1d, L"texture_1d", P::sampler_1d, 9});
		rows.add({A::texture_2d, L"texture_2d", P::sampler_2d, 9});
		rows.add({A::texture_3d, L"texture_3d", P::sampler_3d, 9});
		rows.add({A::texture_cube, L"texture_cube", P::sampler_cube, 9});
		rows.add({A::texture_1d_shadow, L"texture_1d_shadow", P::sampler_1d_shadow, 9});
		rows.add({A::texture_2d_shadow, L"texture_2d_shadow", P::sampler_2d_shadow, 9});
		rows.add({A::camera_position, L"camera_position", P::vec3, 5});
		rows.add({A::z_params, L"z_params", P::vec4, 5});
	}

	std::uint32_t AutoParameterUtil::get_array_size(ArrayKind array_kind, std::int32_t extra)
	{
		// Saturates instead of wrapping: a huge size must not turn into a small one.
		const auto scaled = [extra](std::uint64_t factor) {
			const auto n = static_cast<std::uint64_t>(std::max<std::int32_t>(extra, 0));
			return static_cast<std::uint32_t>(std::min<std::uint64_t>(n * factor, UINT32_MAX));
		};
		switch (array_kind)
		{
		case 0:
			return 1;
		case 1:
		case 2:
		case 3:
		case 4:
			return scaled(array_kind);
		case 5:
		case 6:
		case 7:
		case 8:
			return array_kind - 4;
		case 9:
			return 1;
		default:
			throw internal_error(format_message(L"Can`t find value %1% in the switch", array_kind));
		}
	}

	AutoParameterSourceType AutoParameterUtil::get_source(AutoParameterType type)
	{
		using A = AutoParameterType;
		using S = AutoParameterSourceType;
		switch (type)
		{
		case A::light_count:
		case A::texture_size:
		case A::inverse_texture_size:
		case A::packed_texture_size:
		case A::bone_matrices_4x3:
		case A::bone_matrices_triple_vec4:
		case A::bone_dual_quaternions:
			return S::nothing;
		case A::time:
		case A::cos_time:
		case A::sin_time:
		case A::tan_time:
		case A::packed_time:
		case A::scene_ambient_color:
		case A::fog_color:
		case A::fog_params:
		case A::shadow_matrix:
		case A::reflection_matrix:
		case A::camera_position:
		case A::z_params:
			return S::scene;
		case A::surface_ambient_color:
		case A::surface_diffuse_color:
		case A::surface_specular_color:
		case A::surface_emissive_color:
		case A::surface_shininess:
		case A::surface_specular_color_and_shininess:
		case A::derived_scene_ambient_color:
		case A::derived_scene_color:
			return S::surface;
		case A::world_matrix_4x3:
		case A::world_matrix_triple_vec4:
			return S::transform;
		case A::light_ambient_color:
		case A::light_diffuse_color:
		case A::light_specular_color:
		case A::light_attenuation:
		case A::light_position:
		case A::light_object_position:
		case A::light_ambient_color_array:
		case A::light_diffuse_color_array:
		case A::light_specular_color_array:
		case A::light_attenuation_array:
		case A::light_position_array:
		case A::light_object_position_array:
		case A::derived_light_ambient_color:
		case A::derived_light_diffuse_color:
		case A::derived_light_specular_color:
		case A::derived_light_ambient_color_array:
		case A::derived_light_diffuse_color_array:
		case A::derived_light_specular_color_array:
			return S::lights;
		case A::texture_1d:
		case A::texture_2d:
		case A::texture_3d:
		case A::texture_cube:
		case A::texture_1d_shadow:
		case A::texture_2d_shadow:
			return S::texture;
		}
		throw internal_error(format_message(L"Can`t find value %1% in the switch",
								 static_cast<int>(type)));
	}
}
