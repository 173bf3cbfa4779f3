/*
 * Turns a failed table lookup into an internal_error whose text carries the missing key and the
 * enumeration's name, placed at the location handed in rather than here.
 */
#include "loamwick/core/enum_util.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"

namespace loamwick
{
	void throw_enum_name_missing(const std::wstring &name, const wchar_t *enum_name,
		SourceLocation where)
	{
		throw internal_error(
			format_message(L"Can`t find string %1% in enum %2%.", name, std::wstring(enum_name)),
			where);
	}

	void throw_enum_value_missing(long long number, const wchar_t *enum_name,
		SourceLocation where)
	{
		throw internal_error(
			format_message(L"Can`t find value %1% in enum %2%.", number, std::wstring(enum_name)),
			where);
	}
}
