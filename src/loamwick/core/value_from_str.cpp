/*
 * Turns text into a boolean by exact comparison with six words.
 */
#include "loamwick/core/value_from_str.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"

namespace loamwick
{
	bool get_bool_from_str(const std::wstring &text)
	{
		if (text == L"true" || text == L"yes" || text == L"1")
		{
			return true;
		}
		if (text == L"false" || text == L"no" || text == L"0")
		{
			return false;
		}
		// Nothing is trimmed or case-folded, so "True", " 1" and empty text end here.
		throw invalid_parameter(
			format_message(
				L"Expected boolean value 'true', 'yes', '1', 'false', 'no' or '0', but found value '%1%'",
				text));
	}
}
