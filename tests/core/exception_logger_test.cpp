/*
 * Tests exceptions, message formatting and the logger. The exception tests cover the text, the
 * number and name of each kind, and the source location a builder records; helpers in
 * loamwick::example raise exceptions from a plain function, a lambda in a template member and a
 * defaulted argument to give those locations known answers. The logger tests read the log files
 * back from disk, so they depend on what else the same run has written there.
 */
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

using namespace loamwick;

TEST(ExtendedException, TextWithAndWithoutLocation)
{
	const ExtendedException located(2, L"Node with id 5 is not in the tree.", L"item_not_found",
		L"tree.cpp", L"loamwick::RStarTree<8,8,0>::get_node", 237);
	EXPECT_EQ(located.get_text(),
		L"EXTENDED EXCEPTION(2:item_not_found) at file 'tree.cpp' in function "
		L"'loamwick::RStarTree<8,8,0>::get_node' line 237: Node with id 5 is not in the tree.");
	const ExtendedException bare(7, L"oops", L"internal_error", L"x.cpp", L"loamwick::f", 0);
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
	// The numbers are spelled out so that a reordering of the kinds is noticed; they skip 6.
	const Case cases[] = {
		{file_not_found(L"m"), 1, L"file_not_found"},
		{item_not_found(L"m"), 2, L"item_not_found"},
		{io_error(L"m"), 3, L"io_error"},
		{invalid_parameter(L"m"), 4, L"invalid_parameter"},
		{opengl_error(L"m"), 5, L"opengl_error"},
		{internal_error(L"m"), 7, L"internal_error"},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(c.exception.get_type(), c.type);
		EXPECT_EQ(c.exception.get_type_name(), c.name);
	}
}

namespace loamwick::example
{
	ExtendedException thrown_here()
	{
		return io_error(L"here");
	}

	template <unsigned Max, unsigned Min>
	struct Tree
	{
		ExtendedException remove() const
		{
			// The exception is made inside a lambda, yet the test expects the name of the
			// enclosing member function, with the template's values filled in.
			return [] { return item_not_found(L"inside a lambda"); }();
		}
	};

	/// Fails for its caller, as the engine's throwing helpers do.
	ExtendedException refused(SourceLocation where = SourceLocation::current())
	{
		return invalid_parameter(L"refused", where);
	}

	/// The exception and the line of the call that made it.
	std::pair<ExtendedException, int> caller()
	{
		// Both calls must stay on one source line, because the test compares the exception's line
		// with the one recorded beside it.
		return {refused(), static_cast<int>(SourceLocation::current().line())};
	}
}

// The builders place an exception where they are called, in the form messages have always had:
// the file relative to the source tree, the function qualified without return type, parameters
// or template parameter names.
TEST(ExtendedException, BuildersNameTheFileFunctionAndLineOfTheirCall)
{
	const auto here = example::thrown_here();
	EXPECT_EQ(here.get_file(), L"tests/core/exception_logger_test.cpp");
	EXPECT_EQ(here.get_function(), L"loamwick::example::thrown_here");
	EXPECT_GT(here.get_line(), 0);
	EXPECT_EQ((example::Tree<8, 4>().remove().get_function()),
		L"loamwick::example::Tree<8,4>::remove");
	const auto [passed_on, line] = example::caller();
	EXPECT_EQ(passed_on.get_function(), L"loamwick::example::caller");
	EXPECT_EQ(passed_on.get_line(), line);
}

TEST(ExtendedException, QualifiedFunctionNamesFromSignatures)
{
	// The signatures are in the style of GCC's __PRETTY_FUNCTION__. Class template parameters are
	// replaced by the values from the "[with ...]" list, so Max = 8, Min = 8, R = 0 become
	// <8,8,0>, while a free function template loses its list. Lambda suffixes and the anonymous
	// namespace vanish, and the parentheses of operator() must not be taken for the parameter
	// list.
	const std::pair<const char *, const wchar_t *> cases[] = {
		{"void loamwick::MapLoader::load()", L"loamwick::MapLoader::load"},
		{"loamwick::HardwareBuffer::HardwareBuffer(std::uint32_t)",
			L"loamwick::HardwareBuffer::HardwareBuffer"},
		{"const std::wstring& loamwick::Resource::get_name() const", L"loamwick::Resource::get_name"},
		{"void loamwick::RStarTree<Max, Min, R>::remove(std::uint32_t) [with unsigned int Max = 8; "
		 "unsigned int Min = 8; unsigned int R = 0]",
			L"loamwick::RStarTree<8,8,0>::remove"},
		{"T loamwick::get_value_from_str(const std::wstring&) [with T = float; std::wstring = "
		 "std::__cxx11::basic_string<wchar_t>]",
			L"loamwick::get_value_from_str"},
		{"static T loamwick::EnumUtil<T, N>::convert(int) [with T = loamwick::CubeFaceType; N = "
		 "loamwick::CubeFaceName]",
			L"loamwick::EnumUtil<loamwick::CubeFaceType,loamwick::CubeFaceName>::convert"},
		{"loamwick::Scene::draw()::<lambda(const auto:1&)>", L"loamwick::Scene::draw"},
		{"void loamwick::{anonymous}::refuse(const std::wstring&)", L"loamwick::refuse"},
		{"bool loamwick::Less::operator()(int, int) const", L"loamwick::Less::operator()"},
	};
	for (const auto &[signature, name] : cases)
	{
		EXPECT_EQ(qualified_function_name(signature), name) << signature;
	}
}

TEST(ExtendedException, CopyBuildsItsOwnTextAndWhatStaysValid)
{
	const auto original = io_error(L"Can't read \u00e9");
	// The pointer is taken before the copy is made and compared afterwards, so the test notices if
	// copying disturbs the original's text. Asking twice for get_text() must give the same object,
	// while the copy has to own a different one.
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
	// The arguments are of different types and used in reverse, so the number and not the position
	// decides which one is inserted.
	EXPECT_EQ(format_message(L"%2% before %1%", 1, std::wstring(L"two")), L"two before 1");
	EXPECT_EQ(format_message(L"%1%", 0.5f), L"0.5");
}

TEST(Logger, EachFileHoldsExactlyItsLinesAndUnknownCategoriesAreDropped)
{
	log_info(LogCategoryType::map, L"an info \u00e9");
	log_warning(LogCategoryType::light, L"a warning");
	log_error(LogCategoryType::rendering, L"an error");
	// 10 is the one value from 0 to 15 without a category; the loop below confirms that the others
	// are enabled.
	log_info(static_cast<LogCategoryType>(10), L"never written");
	for (int category = 0; category <= 15; ++category)
	{
		EXPECT_EQ(Logger::get().is_enabled(static_cast<LogCategoryType>(category)),
			category != 10);
	}
	const std::string infos = test::read_file("infos.log");
	// The info file is searched rather than compared because other code logs there too, such as
	// the encoding converter. The other two files must match exactly, so a warning or error logged
	// earlier in the same run would fail this test.
	EXPECT_NE(infos.find("an info \xc3\xa9\n"), std::string::npos);
	EXPECT_EQ(infos.find("never written"), std::string::npos);
	EXPECT_EQ(test::read_file("warnings.log"), "a warning\n");
	EXPECT_EQ(test::read_file("errors.log"), "an error\n");
}

TEST(Logger, CategoryTableRowsAscend)
{
	// Starting at -1 lets a first row with value 0 pass. The 15 rows agree with the values 0 to 15
	// without 10.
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
