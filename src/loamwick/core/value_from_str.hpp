#pragma once

#include "loamwick/core/enum_util.hpp"

#include <algorithm>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>

namespace loamwick
{
	/// "true", "yes" and "1" or "false", "no" and "0", exactly; anything else is invalid_parameter.
	bool get_bool_from_str(const std::wstring &text);

	/// Element texts as values: strings unchanged, booleans by the words above, numbers by wide
	/// stream extraction (leading whitespace skipped, stops at the first foreign character),
	/// enumerations by the name table. A text without a number gives 0; a number beyond the
	/// type's range gives its largest or lowest value, as the extraction leaves them (an unsigned
	/// type takes a negative number modulo its range, and its largest value for one beyond).
	template <typename T>
	T get_value_from_str(const std::wstring &text)
	{
		if constexpr (std::is_same_v<T, std::wstring>)
		{
			return text;
		}
		else if constexpr (std::is_same_v<T, bool>)
		{
			return get_bool_from_str(text);
		}
		else if constexpr (std::is_enum_v<T>)
		{
			return EnumTraits<T>::util::get_from_str(text);
		}
		else if constexpr (std::is_arithmetic_v<T> && sizeof(T) == 1)
		{
			// Streams read one-byte types as characters; go through a wider integer and clamp
			// it to the narrow one's range.
			using Wide = std::conditional_t<std::is_signed_v<T>, int, unsigned>;
			const Wide value = get_value_from_str<Wide>(text);
			return static_cast<T>(std::clamp<Wide>(value, std::numeric_limits<T>::lowest(),
				std::numeric_limits<T>::max()));
		}
		else
		{
			static_assert(std::is_arithmetic_v<T>, "no conversion from text to this type");
			T value{};
			std::wistringstream stream(text);
			// A failed extraction still leaves the value defined: 0 for a text that is no number,
			// the nearest limit of the type for one out of its range.
			stream >> value;
			return value;
		}
	}
}
