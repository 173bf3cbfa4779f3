#pragma once

#include "loamwick/core/enum_util.hpp"

#include <string>

namespace loamwick
{
	/// How the values of a uniform are stored and sent.
	enum class ParameterKindType : int
	{
		floating = 0,
		integer = 1,
		boolean = 2,
		sampler = 3
	};

	/// The name table of `ParameterKindType`.
	struct ParameterKindTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"ParameterKindType";
		/// Fills the table with the kind names.
		static void insert_rows(EnumRows<ParameterKindType> &rows);
	};

	LOAMWICK_ENUM_TRAITS(ParameterKindType, ParameterKindTypeName, EnumElement<ParameterKindType>)

	/// The uniform types a parameter can feed; each value is the OpenGL type enumerant that
	/// glGetActiveUniform reports.
	enum class ParameterType : int
	{
		float1 = 0x1406,
		vec2 = 0x8B50,
		vec3 = 0x8B51,
		vec4 = 0x8B52,
		int1 = 0x1404,
		ivec2 = 0x8B53,
		ivec3 = 0x8B54,
		ivec4 = 0x8B55,
		bool1 = 0x8B56,
		bvec2 = 0x8B57,
		bvec3 = 0x8B58,
		bvec4 = 0x8B59,
		sampler_1d = 0x8B5D,
		sampler_2d = 0x8B5E,
		sampler_3d = 0x8B5F,
		sampler_cube = 0x8B60,
		sampler_1d_shadow = 0x8B61,
		sampler_2d_shadow = 0x8B62,
		mat2 = 0x8B5A,
		mat3 = 0x8B5B,
		mat4 = 0x8B5C,
		mat2x3 = 0x8B65,
		mat2x4 = 0x8B66,
		mat3x2 = 0x8B67,
		mat3x4 = 0x8B68,
		mat4x2 = 0x8B69,
		mat4x3 = 0x8B6A
	};

	/// A row of the type table: the value, its name and its layout.
	struct ParameterEntry
	{
		/// The uniform type.
		ParameterType value;
		/// Its name in XML, as GLSL spells the type.
		std::wstring name;
		/// Values per element: 3 for a vec3, 16 for a mat4.
		int components;
		/// Whether its values are floats, integers, booleans or samplers.
		ParameterKindType kind;
	};

	/// The name table of `ParameterType`.
	struct ParameterTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"ParameterType";
		/// Fills the table with the type names and layouts.
		static void insert_rows(EnumRows<ParameterType, ParameterEntry> &rows);
	};

	LOAMWICK_ENUM_TRAITS(ParameterType, ParameterTypeName, ParameterEntry)

	using ParameterTypeUtil = EnumUtil<ParameterType, ParameterTypeName, ParameterEntry>;

	inline bool is_sampler(ParameterType type)
	{
		return ParameterTypeUtil::get_data(type).kind == ParameterKindType::sampler;
	}
}
