#pragma once

#include "loamwick/core/enum_util.hpp"

#include <sstream>
#include <string>
#include <type_traits>

namespace loamwick
{
	/// "true", "yes" and "1" or "false", "no" and "0", exactly; anything else is invalid_parameter.
	bool get_bool_from_str(const std::wstring &text);

	/// Element texts as values: strings unchanged, booleans by the words above, numbers by wide
	/// stream extraction (leading whitespace skipped, stops at the first foreign character, a text
	/// without a number gives 0), enumerations by the name table.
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
			// Streams read one-byte types as characters; go through a wider integer.
			using Wide = std::conditional_t<std::is_signed_v<T>, int, unsigned>;
			return static_cast<T>(get_value_from_str<Wide>(text));
		}
		else
		{
			static_assert(std::is_arithmetic_v<T>, "no conversion from text to this type");
			T value{};
			std::wistringstream stream(text);
			stream >> value;
			return stream.fail() ? T{} : value;
		}
	}
}
