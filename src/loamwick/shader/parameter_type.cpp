/*
 * Fills the tables that describe shader parameter kinds and types. A type's row gives its name,
 * the number of scalar values in one element, and its kind. ConstantParameter divides by that
 * number to get its element count, so it must never be 0.
 */
#include "loamwick/shader/parameter_type.hpp"

namespace loamwick
{
	void ParameterKindTypeName::insert_rows(EnumRows<ParameterKindType> &rows)
	{
		rows.add({ParameterKindType::floating, L"float"});
		rows.add({ParameterKindType::integer, L"int"});
		rows.add({ParameterKindType::boolean, L"bool"});
		rows.add({ParameterKindType::sampler, L"sampler"});
	}

	void ParameterTypeName::insert_rows(EnumRows<ParameterType, ParameterEntry> &rows)
	{
		using T = ParameterType;
		using K = ParameterKindType;
		rows.add({T::float1, L"float", 1, K::floating});
		rows.add({T::vec2, L"vec2", 2, K::floating});
		rows.add({T::vec3, L"vec3", 3, K::floating});
		rows.add({T::vec4, L"vec4", 4, K::floating});
		rows.add({T::int1, L"int", 1, K::integer});
		rows.add({T::ivec2, L"ivec2", 2, K::integer});
		rows.add({T::ivec3, L"ivec3", 3, K::integer});
		rows.add({T::ivec4, L"ivec4", 4, K::integer});
		rows.add({T::bool1, L"bool", 1, K::boolean});
		rows.add({T::bvec2, L"bvec2", 2, K::boolean});
		rows.add({T::bvec3, L"bvec3", 3, K::boolean});
		rows.add({T::bvec4, L"bvec4", 4, K::boolean});
		// A sampler takes a single integer whatever its dimension, since a sampler uniform holds a
		// texture unit number.
		rows.add({T::sampler_1d, L"sampler_1d", 1, K::sampler});
		rows.add({T::sampler_2d, L"sampler_2d", 1, K::sampler});
		rows.add({T::sampler_3d, L"sampler_3d", 1, K::sampler});
		rows.add({T::sampler_cube, L"sampler_cube", 1, K::sampler});
		rows.add({T::sampler_1d_shadow, L"sampler_1d_shadow", 1, K::sampler});
		rows.add({T::sampler_2d_shadow, L"sampler_2d_shadow", 1, K::sampler});
		rows.add({T::mat2, L"mat2", 4, K::floating});
		rows.add({T::mat3, L"mat3", 9, K::floating});
		rows.add({T::mat4, L"mat4", 16, K::floating});
		// The number is columns times rows: 2 × 3 = 6 here, and also 6 for mat3x2. Equal numbers
		// don't make types interchangeable, so code that sends values has to go by the type.
		rows.add({T::mat2x3, L"mat2x3", 6, K::floating});
		rows.add({T::mat2x4, L"mat2x4", 8, K::floating});
		rows.add({T::mat3x2, L"mat3x2", 6, K::floating});
		rows.add({T::mat3x4, L"mat3x4", 12, K::floating});
		rows.add({T::mat4x2, L"mat4x2", 8, K::floating});
		rows.add({T::mat4x3, L"mat4x3", 12, K::floating});
	}
}
