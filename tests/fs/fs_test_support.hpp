#pragma once

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace loamwick::test
{
	/// What "infos.log" gained since construction. The encoding converter logs its own line when
	/// first used, so it is started before the count.
	class InfoLogTail
	{
	public:
		InfoLogTail() : start((Encoding::get(), read_file("infos.log").size())) {}
		std::string lines() const { return read_file("infos.log").substr(start); }

	private:
		std::size_t start;
	};

	/// Runs the call and checks that it throws an ExtendedException of this kind and message.
	template <typename Call>
	void expect_failure(Call &&call, ExtendedExceptionType type, const std::wstring &message)
	{
		try
		{
			call();
			ADD_FAILURE() << "no exception, expected: " << testing::PrintToString(message);
		}
		catch (const ExtendedException &exception)
		{
			EXPECT_EQ(exception.get_type(), static_cast<int>(type));
			EXPECT_EQ(exception.get_description(), message);
		}
	}

	inline void expect_io_error(auto &&call, const std::wstring &message)
	{
		expect_failure(call, ExtendedExceptionType::io_error, message);
	}
}

#include "loamwick/fs/archive_loader.hpp"

namespace loamwick::test
{
	/// The library initialisation registers the factories once per process; tests that need them
	/// may share one process.
	inline void ensure_archive_factories()
	{
		if (ArchiveLoader::get().get_factories().empty())
		{
			register_archive_factories();
		}
	}
}
