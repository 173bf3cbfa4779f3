/*
 * Holds the table of automatic parameters and the lookups that rest on it. `insert_rows` gives
 * each type its name, value type, array kind, source and, for light values, the `ShaderLightData`
 * array it reads. The `AutoParameterUtil` functions turn a kind and an extra integer into an
 * element count, or follow a row's member pointer into the light data. A row has to agree in
 * itself: the kind decides which extra a parameter must bring, and a row without a light array
 * makes `get_light_values` throw.
 */
#include "loamwick/shader/auto_parameter_type.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"

#include <algorithm>
#include <cstdint>

namespace loamwick
{
	// Each enumerator has its row here, in the order of the enum. A new type needs one too, with
	// the array kind that matches the extra its parameter is to carry, because the constructors of
	// `AutoParameter` and its XML form go by that kind.
	void AutoParameterTypeName::insert_rows(EnumRows<AutoParameterType, AutoParameterEntry> &rows)
	{
		using A = AutoParameterType;
		using P = ParameterType;
		using S = AutoParameterSourceType;
		using L = ShaderLightData;
		constexpr ArrayKind index = ArrayKinds::light_index;
		constexpr ArrayKind one = ArrayKinds::fixed(1);
		constexpr ArrayKind per_light = ArrayKinds::sized(1);
		constexpr ArrayKind texture = ArrayKinds::texture_name;
		rows.add({A::time, L"time", P::float1, one, S::scene});
		rows.add({A::cos_time, L"cos_time", P::float1, one, S::scene});
		rows.add({A::sin_time, L"sin_time", P::float1, one, S::scene});
		rows.add({A::tan_time, L"tan_time", P::float1, one, S::scene});
		rows.add({A::packed_time, L"packed_time", P::vec4, one, S::scene});
		// Names no light array, so `get_light_values` throws for it and `is_one_light` is false,
		// although it concerns lights.
		rows.add({A::light_count, L"light_count", P::int1, one, S::nothing});
		rows.add({A::light_ambient_color, L"light_ambient_color", P::vec4, index, S::lights,
			&L::ambient});
		rows.add({A::light_diffuse_color, L"light_diffuse_color", P::vec4, index, S::lights,
			&L::diffuse});
		rows.add({A::light_specular_color, L"light_specular_color", P::vec4, index, S::lights,
			&L::specular});
		rows.add({A::light_attenuation, L"light_attenuation", P::vec4, index, S::lights,
			&L::attenuation});
		rows.add({A::light_position, L"light_position", P::vec4, index, S::lights, &L::position});
		rows.add({A::light_object_position, L"light_object_position", P::vec4, index, S::lights,
			&L::object_position});
		// The array rows name the same members as the single-light rows above and differ in the
		// kind. With an extra of 3, `light_ambient_color` sends the one element at index 3, while
		// this row sends three elements.
		rows.add({A::light_ambient_color_array, L"light_ambient_color_array", P::vec4, per_light,
			S::lights, &L::ambient});
		rows.add({A::light_diffuse_color_array, L"light_diffuse_color_array", P::vec4, per_light,
			S::lights, &L::diffuse});
		rows.add({A::light_specular_color_array, L"light_specular_color_array", P::vec4,
			per_light, S::lights, &L::specular});
		rows.add({A::light_attenuation_array, L"light_attenuation_array", P::vec4, per_light,
			S::lights, &L::attenuation});
		rows.add({A::light_position_array, L"light_position_array", P::vec4, per_light, S::lights,
			&L::position});
		rows.add({A::light_object_position_array, L"light_object_position_array", P::vec4,
			per_light, S::lights, &L::object_position});
		rows.add({A::scene_ambient_color, L"scene_ambient_color", P::vec4, one, S::scene});
		rows.add({A::surface_ambient_color, L"surface_ambient_color", P::vec4, one, S::surface});
		rows.add({A::surface_diffuse_color, L"surface_diffuse_color", P::vec4, one, S::surface});
		rows.add({A::surface_specular_color, L"surface_specular_color", P::vec4, one,
			S::surface});
		rows.add({A::surface_emissive_color, L"surface_emissive_color", P::vec4, one,
			S::surface});
		rows.add({A::surface_shininess, L"surface_shininess", P::float1, one, S::surface});
		rows.add({A::surface_specular_color_and_shininess,
			L"surface_specular_color_and_shininess", P::vec4, one, S::surface});
		// The derived scene colours count as surface values: they mix in only the scene's
		// ambient colour, which is the same for the whole list.
		rows.add({A::derived_scene_ambient_color, L"derived_scene_ambient_color", P::vec4, one,
			S::surface});
		rows.add({A::derived_scene_color, L"derived_scene_color", P::vec4, one, S::surface});
		rows.add({A::derived_light_ambient_color, L"derived_light_ambient_color", P::vec4, index,
			S::lights, &L::derived_ambient});
		rows.add({A::derived_light_diffuse_color, L"derived_light_diffuse_color", P::vec4, index,
			S::lights, &L::derived_diffuse});
		rows.add({A::derived_light_specular_color, L"derived_light_specular_color", P::vec4,
			index, S::lights, &L::derived_specular});
		rows.add({A::derived_light_ambient_color_array, L"derived_light_ambient_color_array",
			P::vec4, per_light, S::lights, &L::derived_ambient});
		rows.add({A::derived_light_diffuse_color_array, L"derived_light_diffuse_color_array",
			P::vec4, per_light, S::lights, &L::derived_diffuse});
		rows.add({A::derived_light_specular_color_array, L"derived_light_specular_color_array",
			P::vec4, per_light, S::lights, &L::derived_specular});
		// The size rows take a texture name just as the sampler rows below do, but their source is
		// `nothing` and not `texture`, so the kind alone does not tell the two groups apart.
		rows.add({A::texture_size, L"texture_size", P::ivec3, texture, S::nothing});
		rows.add({A::inverse_texture_size, L"inverse_texture_size", P::vec3, texture, S::nothing});
		rows.add({A::packed_texture_size, L"packed_texture_size", P::vec4, texture, S::nothing});
		rows.add({A::fog_color, L"fog_color", P::vec4, one, S::scene});
		rows.add({A::fog_params, L"fog_params", P::vec4, one, S::scene});
		rows.add({A::world_matrix_4x3, L"world_matrix_4x3", P::mat4x3, one, S::transform});
		// Three vec4 hold the same twelve floats as the single mat4x3 above, hence the fixed count
		// of 3 and no extra.
		rows.add({A::world_matrix_triple_vec4, L"world_matrix_triple_vec4", P::vec4,
			ArrayKinds::fixed(3), S::transform});
		// The extra is multiplied by the width of the kind: with an extra of 20 these three rows
		// send 20 matrices, 60 vec4 and 40 vec4. A dual quaternion is two quaternions, hence the
		// width of 2.
		rows.add({A::bone_matrices_4x3, L"bone_matrices_4x3", P::mat4x3, ArrayKinds::sized(1),
			S::nothing});
		rows.add({A::bone_matrices_triple_vec4, L"bone_matrices_triple_vec4", P::vec4,
			ArrayKinds::sized(3), S::nothing});
		rows.add({A::bone_dual_quaternions, L"bone_dual_quaternions", P::vec4,
			ArrayKinds::sized(2), S::nothing});
		rows.add({A::shadow_matrix, L"shadow_matrix", P::mat4, one, S::scene});
		rows.add({A::reflection_matrix, L"reflection_matrix", P::mat4, one, S::scene});
		rows.add({A::texture_1d, L"texture_1d", P::sampler_1d, texture, S::texture});
		rows.add({A::texture_2d, L"texture_2d", P::sampler_2d, texture, S::texture});
		rows.add({A::texture_3d, L"texture_3d", P::sampler_3d, texture, S::texture});
		rows.add({A::texture_cube, L"texture_cube", P::sampler_cube, texture, S::texture});
		rows.add({A::texture_1d_shadow, L"texture_1d_shadow", P::sampler_1d_shadow, texture,
			S::texture});
		rows.add({A::texture_2d_shadow, L"texture_2d_shadow", P::sampler_2d_shadow, texture,
			S::texture});
		rows.add({A::camera_position, L"camera_position", P::vec3, one, S::scene});
		rows.add({A::z_params, L"z_params", P::vec4, one, S::scene});
	}

	std::uint32_t AutoParameterUtil::get_array_size(ArrayKind array_kind, std::int32_t extra)
	{
		// Saturates instead of wrapping: a huge size must not turn into a small one.
		const auto scaled = [extra](std::uint64_t factor) {
			// A negative extra counts as 0; cast directly, -1 would become a number near 2^64 and
			// end up as the largest size.
			const auto n = static_cast<std::uint64_t>(std::max<std::int32_t>(extra, 0));
			// The product is formed in 64 bits, where even 2147483647 * 4 = 8589934588 fits, and
			// is then cut to 4294967295. In 32 bits, 1073741824 * 4 would wrap to 0.
			return static_cast<std::uint32_t>(std::min<std::uint64_t>(n * factor, UINT32_MAX));
		};
		using K = ArrayKinds;
		// For a light the extra is an index and not a count, so light 5 still sends one element.
		if (array_kind == K::light_index || array_kind == K::texture_name)
		{
			return 1;
		}
		if (array_kind >= K::sized(1) && array_kind <= K::sized(4))
		{
			// sized(width) is the width itself, so the kind serves as the factor: kind 3 with an
			// extra of 10 gives 30.
			return scaled(array_kind);
		}
		if (array_kind >= K::fixed(1) && array_kind <= K::fixed(4))
		{
			// fixed(0) is 4, so kind 7 gives 3 elements.
			return array_kind - K::fixed(0);
		}
		throw internal_error(format_message(L"Can`t find value %1% in the switch", array_kind));
	}

	// The result refers into `lights` and lives no longer than that object. It is the whole array
	// even for a single-light type; picking the element by the parameter's extra is left to the
	// caller.
	const ShaderLightData::Array &AutoParameterUtil::get_light_values(AutoParameterType type,
		const ShaderLightData &lights)
	{
		const auto member = get_data(type).light_values;
		if (member == nullptr)
		{
			throw internal_error(format_message(L"Can`t find value %1% in the switch",
				static_cast<int>(type)));
		}
		return lights.*member;
	}

	// True for nine rows: the six single `light_` values and the three single `derived_light_`
	// ones. Their array forms fail on the kind, the remaining rows on the null light array.
	bool AutoParameterUtil::is_one_light(AutoParameterType type)
	{
		const auto &entry = get_data(type);
		return entry.light_values != nullptr && entry.array_kind == ArrayKinds::light_index;
	}
}
