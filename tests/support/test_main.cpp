// Every test program runs in a temporary working directory of its own, so the log files that the
// engine writes there can be read back. The directory is removed after a passing run and kept
// (and named) after a failing one.
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

int main(int argc, char **argv)
{
	testing::InitGoogleTest(&argc, argv);
	if (testing::GTEST_FLAG(list_tests))
	{
		return RUN_ALL_TESTS();
	}
	const auto source_dir = std::filesystem::current_path();
	const auto work_dir = loamwick::test::make_temp_dir("loamwick-test-");
	loamwick::test::set_original_dir(source_dir);
	std::filesystem::current_path(work_dir);
	const int result = RUN_ALL_TESTS();
	std::filesystem::current_path(source_dir);
	if (result == 0 && std::getenv("LOAMWICK_KEEP_TEST_DIR") == nullptr)
	{
		std::error_code ignored;
		std::filesystem::remove_all(work_dir, ignored);
	}
	else
	{
		std::cerr << "Test working directory kept: " << work_dir << "\n";
	}
	return result;
}
