#pragma once

#include "formats/map_writer.hpp"
#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/vec3.hpp"
#include "loamwick/core/vec4.hpp"
#include "loamwick/spatial/axis_aligned_box.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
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
	/// Boxes equal within the tolerance on every component, printed when they differ.
	inline testing::AssertionResult boxes_near(const AxisAlignedBox &actual,
		const AxisAlignedBox &expected, float tolerance = 1e-4f)
	{
		for (int i = 0; i < 3; ++i)
		{
			if (!(std::abs(actual.min[i] - expected.min[i]) <= tolerance)
				|| !(std::abs(actual.max[i] - expected.max[i]) <= tolerance))
			{
				return testing::AssertionFailure()
					<< to_test_text(actual) << " is not " << to_test_text(expected);
			}
		}
		return testing::AssertionSuccess();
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

	/// A map of two tiles: water at column 0 and no tile at column 1.
	inline formats::MapFile two_by_one()
	{
		formats::MapFile file;
		file.width = 2;
		file.height = 1;
		file.tiles = {0, 255};
		return file;
	}

	/// What a log file gained since construction: the tests of a program share their log files
	/// when they run in one process.
	class LogMark
	{
	public:
		explicit LogMark(std::string file = "infos.log") : file(std::move(file)), start(read_file(this->file).size())
		{
		}
		std::string added() const { return read_file(file).substr(start); }

	private:
		std::string file;
		std::size_t start;
	};
}
