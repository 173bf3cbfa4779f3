#pragma once

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/vec3.hpp"
#include "loamwick/core/vec4.hpp"
#include "loamwick/spatial/axis_aligned_box.hpp"

#include <functional>
#include <ostream>
#include <sstream>
#include <string>

namespace loamwick
{
	// Readable failure messages for the engine's types, which only print to wide streams.
	template <typename T>
	std::string to_test_text(const T &value)
	{
		std::wostringstream stream;
		stream << value;
		return wstring_to_utf8(stream.str());
	}
	inline void PrintTo(const Vec3 &value, std::ostream *out) { *out << to_test_text(value); }
	inline void PrintTo(const Vec4 &value, std::ostream *out) { *out << to_test_text(value); }
	inline void PrintTo(const AxisAlignedBox &value, std::ostream *out)
	{
		*out << to_test_text(value);
	}
}

namespace loamwick::test
{
	/// "kind: message" of the ExtendedException the action throws, or "no failure".
	inline std::wstring failure_of(const std::function<void()> &action)
	{
		try
		{
			action();
		}
		catch (const ExtendedException &e)
		{
			return e.get_type_name() + L": " + e.get_description();
		}
		return L"no failure";
	}
}
