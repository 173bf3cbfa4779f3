#pragma once

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/fs/data_source.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace loamwick::test
{
	/// A reader over the document's bytes, named "test.xml" in messages; the first read yields
	/// its root.
	inline XmlReader reader_of(const std::string &document)
	{
		MemorySource source(L"test.xml", L"", std::string_view(document));
		return XmlReader(source);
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
		return internal_error(L"", "", "", 0);
	}
}
