#pragma once

#include "loamwick/core/enum_util.hpp"

namespace loamwick
{
	enum class LogCategoryType : int
	{
		library = 0,
		opengl = 1,
		dds_image = 2,
		sdl_image = 3,
		j2k_image = 4,
		image = 5,
		q3d_mesh = 6,
		mesh = 7,
		resource = 8,
		shader = 9,
		map = 11,
		light = 12,
		rendering = 13,
		fbo = 14,
		file_io = 15
	};

	/// The name table of `LogCategoryType`.
	struct LogCategoryTypeName
	{
		/// The enumeration's name in messages.
		static constexpr const wchar_t *name = L"LogCategoryType";
		/// Fills the table with the category names.
		static void insert_rows(EnumRows<LogCategoryType> &rows);
	};

	LOAMWICK_ENUM_TRAITS(LogCategoryType, LogCategoryTypeName, EnumElement<LogCategoryType>)

	using LogCategoryUtil = EnumUtil<LogCategoryType, LogCategoryTypeName>;
}
