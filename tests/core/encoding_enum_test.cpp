/*
 * Tests the conversions between wide strings, UTF-8 and the local encoding, and the lookup tables
 * behind enumerations. The enumeration tests share one small table, FruitTypeName, whose rows are
 * deliberately unsorted and include two that clash with earlier ones, so ordering, lookups and
 * failures can all be checked against it.
 */
#include "loamwick/core/encoding.hpp"
#include "loamwick/core/enum_util.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace loamwick;

TEST(Encoding, RoundTripsAndEdges)
{
	EXPECT_EQ(utf8_to_wstring(std::string()), L"");
	EXPECT_EQ(wstring_to_utf8(L""), "");
	// The characters take 1, 2, 3 and 4 bytes in UTF-8, and the last lies beyond 16 bits, so each
	// sequence length makes the round trip.
	const std::wstring mixed = L"Stra\u00dfe \u65e5\u672c \u0416 \U0001F600";
	EXPECT_EQ(utf8_to_wstring(wstring_to_utf8(mixed)), mixed);
	EXPECT_EQ(wstring_to_utf8(L"\u00e9"), "\xc3\xa9");
	// This line and the next expect a local encoding in which é is the single byte e9, as in
	// Latin-1.
	EXPECT_EQ(local_to_wstring("\xe9"), L"\u00e9");
	EXPECT_EQ(wstring_to_local(L"caf\u00e9"), "caf\xe9");
	EXPECT_EQ(ascii_to_wstring("loamwick::A::f"), L"loamwick::A::f");
	EXPECT_EQ(utf8_to_wstring("zero-terminated"), L"zero-terminated");
	// Only the text up to an embedded zero is converted.
	EXPECT_EQ(wstring_to_utf8(std::wstring(L"ab\0cd", 5)), "ab");
	// Whatever the converter makes of an unrepresentable character, it is not an exception.
	EXPECT_NO_THROW(wstring_to_local(L"\u0416"));
}

TEST(Encoding, InvalidUtf8BytesAreSkippedNotFatal)
{
	// The converter steps over bytes that are no UTF-8 and goes on with the rest.
	EXPECT_EQ(utf8_to_wstring(std::string("\xff\xfe ok")), L" ok");
}

TEST(Encoding, FirstUseIsLogged)
{
	// Converting here makes the log line exist even when this test runs alone; the search then
	// accepts it anywhere in the file.
	utf8_to_wstring("x");
	EXPECT_NE(test::read_file("infos.log").find("Using 'SDL_iconv' for encoding conversion.\n"),
		std::string::npos);
}

namespace loamwick
{
	enum class FruitType : int
	{
		apple = 1,
		pear = 4,
		plum = 9
	};

	struct FruitEntry
	{
		FruitType value;
		std::wstring name;
		int seeds;
	};

	struct FruitTypeName
	{
		static constexpr const wchar_t *name = L"FruitType";
		// Of the five rows three survive. The second pear repeats value 4, and the row for value 5
		// repeats the name apple; a clash in either column drops the later row.
		static void insert_rows(EnumRows<FruitType, FruitEntry> &rows)
		{
			rows.add({FruitType::plum, L"plum", 1});
			rows.add({FruitType::apple, L"apple", 8});
			rows.add({FruitType::pear, L"pear", 6});
			rows.add({FruitType::pear, L"duplicate pear", 0});
			rows.add({static_cast<FruitType>(5), L"apple", 0});
		}
	};

	LOAMWICK_ENUM_TRAITS(FruitType, FruitTypeName, FruitEntry)
}

using Fruit = EnumUtil<FruitType, FruitTypeName, FruitEntry>;

TEST(EnumUtil, LookupsBothWaysWithData)
{
	EXPECT_EQ(Fruit::get_str(FruitType::pear), L"pear");
	EXPECT_EQ(Fruit::get_from_str(L"plum"), FruitType::plum);
	EXPECT_EQ(Fruit::get_data(FruitType::apple).seeds, 8);
	EXPECT_EQ(Fruit::convert(9), FruitType::plum);
	EXPECT_TRUE(Fruit::has_value(4));
	EXPECT_FALSE(Fruit::has_value(5)); // its name was taken already
	std::wostringstream out;
	out << FruitType::apple;
	EXPECT_EQ(out.str(), L"apple");
}

TEST(EnumUtil, FailuresNameTheEnumeration)
{
	struct Case
	{
		std::function<void()> call;
		const wchar_t *message;
	};
	// "Apple" fails because names are matched by case, 5 because its row was dropped, and 2 and 3
	// because no row has them.
	const Case cases[] = {
		{[] { Fruit::get_from_str(L"Apple"); }, L"Can`t find string Apple in enum FruitType."},
		{[] { Fruit::convert(5); }, L"Can`t find value 5 in enum FruitType."},
		{[] { Fruit::get_str(static_cast<FruitType>(2)); },
			L"Can`t find value 2 in enum FruitType."},
		{[] { Fruit::get_data(static_cast<FruitType>(3)); },
			L"Can`t find value 3 in enum FruitType."},
	};
	for (const auto &c : cases)
	{
		try
		{
			c.call();
			// Reached just when the call returns normally, so a missing exception fails the test
			// instead of passing silently.
			ADD_FAILURE() << "no exception for " << testing::PrintToString(std::wstring(c.message));
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_type(), 7);
			EXPECT_EQ(e.get_description(), c.message);
		}
	}
}

TEST(EnumUtil, IteratesInAscendingOrderAndKeepsTheFirstDuplicate)
{
	std::vector<int> values;
	for (const auto &row : Fruit::rows())
	{
		values.push_back(static_cast<int>(row.value));
	}
	// The rows were added as 9, 1, 4, so this order comes from the table and not from insertion.
	EXPECT_EQ(values, (std::vector<int>{1, 4, 9}));
	EXPECT_EQ(Fruit::get_str(FruitType::pear), L"pear");
}
