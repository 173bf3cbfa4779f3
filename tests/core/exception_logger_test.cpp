#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstring>

using namespace loamwick;

TEST(ExtendedException, TextWithAndWithoutLocation)
{
	const auto located = item_not_found(L"Node with id 5 is not in the tree.", "tree.cpp",
		"loamwick::RStarTree<8,8,0>::get_node", 237);
	EXPECT_EQ(located.get_text(),
		L"EXTENDED EXCEPTION(2:item_not_found) at file 'tree.cpp' in function "
		L"'loamwick::RStarTree<8,8,0>::get_node' line 237: Node with id 5 is not in the tree.");
	const auto bare = internal_error(L"oops", "x.cpp", "loamwick::f", 0);
	EXPECT_EQ(bare.get_text(), L"EXTENDED EXCEPTION(7:internal_error): oops");
}

TEST(ExtendedException, KindsCarryNumberAndName)
{
	struct Case
	{
		ExtendedException exception;
		int type;
		const wchar_t *name;
	};
	const Case cases[] = {
		{file_not_found(L"m", "f", "g", 1), 1, L"file_not_found"},
		{item_not_found(L"m", "f", "g", 1), 2, L"item_not_found"},
		{io_error(L"m", "f", "g", 1), 3, L"io_error"},
		{invalid_parameter(L"m", "f", "g", 1), 4, L"invalid_parameter"},
		{opengl_error(L"m", "f", "g", 1), 5, L"opengl_error"},
		{internal_error(L"m", "f", "g", 1), 7, L"internal_error"},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(c.exception.get_type(), c.type);
		EXPECT_EQ(c.exception.get_type_name(), c.name);
	}
}

TEST(ExtendedException, CopyBuildsItsOwnTextAndWhatStaysValid)
{
	const auto original = io_error(L"Can't read \u00e9", "a.cpp", "loamwick::A::read", 12);
	const char *what = original.what();
	const std::wstring &first = original.get_text();
	EXPECT_EQ(&first, &original.get_text());
	const ExtendedException copy(original);
	EXPECT_EQ(copy.get_text(), original.get_text());
	EXPECT_NE(&copy.get_text(), &original.get_text());
	EXPECT_STREQ(what, original.what());
	EXPECT_EQ(std::strlen(what), original.get_text().size()); // Latin-1: one byte per character
}

TEST(FormatMessage, NumberedPlaceholdersInAnyOrder)
{
	EXPECT_EQ(format_message(L"%2% before %1%", 1, std::wstring(L"two")), L"two before 1");
	EXPECT_EQ(format_message(L"%1%", 0.5f), L"0.5");
}

TEST(Logger, EachFileHoldsExactlyItsLinesAndUnknownCategoriesAreDropped)
{
	log_info(LogCategoryType::map, L"an info \u00e9");
	log_warning(LogCategoryType::light, L"a warning");
	log_error(LogCategoryType::rendering, L"an error");
	log_info(static_cast<LogCategoryType>(10), L"never written");
	for (int category = 0; category <= 15; ++category)
	{
		EXPECT_EQ(Logger::get().is_enabled(static_cast<LogCategoryType>(category)),
			category != 10);
	}
	const std::string infos = test::read_file("infos.log");
	EXPECT_NE(infos.find("an info \xc3\xa9\n"), std::string::npos);
	EXPECT_EQ(infos.find("never written"), std::string::npos);
	EXPECT_EQ(test::read_file("warnings.log"), "a warning\n");
	EXPECT_EQ(test::read_file("errors.log"), "an error\n");
}

TEST(Logger, CategoryTableRowsAscend)
{
	int previous = -1;
	std::size_t count = 0;
	for (const auto &row : LogCategoryUtil::rows())
	{
		EXPECT_GT(static_cast<int>(row.value), previous);
		previous = static_cast<int>(row.value);
		++count;
	}
	EXPECT_EQ(count, 15u);
	EXPECT_EQ(LogCategoryUtil::get_str(LogCategoryType::fbo), L"fbo");
}
