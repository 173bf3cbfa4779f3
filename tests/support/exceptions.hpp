#pragma once

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/xml_reader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace loamwick::test
{
	/// A reader over the document's bytes, named "test.xml" in messages; the first read yields
	/// its root.
	inline XmlReader reader_of(const std::string &document)
	{
		return XmlReader(std::vector<char>(document.begin(), document.end()), L"test.xml");
	}

	/// The exception `action` throws; fails the test when it throws none.
	inline ExtendedException thrown_by(const std::function<void()> &action)
	{
		try
		{
			action();
		}
		catch (const ExtendedException &e)
		{
			return e;
		}
		ADD_FAILURE() << "no exception";
		return internal_error(L"");
	}
}
