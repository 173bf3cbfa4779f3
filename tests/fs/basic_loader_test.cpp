/*
 * Checks how BasicLoader turns the bytes of a MemorySource into numbers and strings, and how it
 * moves through them. Each read advances the shared position, so the expected values depend on the
 * order of the calls. Failed reads and skips must leave the position alone, which the next call
 * shows.
 */
#include "fs_test_support.hpp"
#include "loamwick/fs/basic_loader.hpp"

using namespace loamwick;

namespace
{
	BasicLoader loader_of(const std::string &bytes, const std::wstring &name = L"meshes/a.q3d")
	{
		return BasicLoader(std::make_shared<MemorySource>(name, L"data/", bytes));
	}
}

TEST(BasicLoader, NumbersAreLittleEndian)
{
	// The length is given because the data holds NULs. The first three reads take 1 + 2 + 4 bytes
	// and end at 7, where fe ff ff ff is -2; 00 00 80 3f is then 1.0f.
	auto loader = loader_of(std::string("\x01\x02\x03\x04\x05\x06\x07\xfe\xff\xff\xff\x00\x00\x80\x3f", 15));
	EXPECT_EQ(loader.read_uint8(), 0x01);
	EXPECT_EQ(loader.read_uint16(), 0x0302);
	EXPECT_EQ(loader.read_uint32(), 0x07060504u);
	loader.set_position(7);
	EXPECT_EQ(loader.read_int32(), -2);
	EXPECT_EQ(loader.read_float(), 1.0f);
	EXPECT_EQ(loader.get_bytes_left(), 0u);
	loader.set_position(0);
	EXPECT_EQ((loader.read_array<3>()), (std::array<std::uint8_t, 3>{1, 2, 3}));
}

TEST(BasicLoader, StringsStopAtTheFirstNulAndAreUtf8)
{
	// Thirteen bytes for the name with its NUL and junk, five for "café", four for the rest. The
	// literal is split because the "a" of "abcd" would otherwise extend the \xa9 escape.
	auto loader = loader_of(std::string("wall.xml\0junkcaf\xc3\xa9" "abcd", 22));
	EXPECT_EQ(loader.read_string(13), L"wall.xml");
	EXPECT_EQ(loader.get_position(), 13u);
	EXPECT_EQ(loader.read_string(5), L"caf\u00e9"); // every byte used when there is no NUL
	EXPECT_EQ(loader.read_string(0), L"");
	// A length beyond the data fails in the source, before anything of that length is made.
	test::expect_io_error([&] { loader.read_string(0xFFFFFFFF); },
		L"Can`t read 4294967295 bytes, because only 4 bytes left in file 'meshes/a.q3d'.");
	EXPECT_EQ(loader.read_string(4), L"abcd");
}

TEST(BasicLoader, SkipCannotWrapRoundToAnEarlierPosition)
{
	auto loader = loader_of("0123456789");
	loader.skip(8);
	// 8 + 4294967290 is 4294967298, which in 32 bits would wrap to 2, a valid position in these
	// ten bytes.
	test::expect_io_error([&] { loader.skip(0xFFFFFFFA); },
		L"Can`t set position to 4294967298 in file 'meshes/a.q3d'.");
	EXPECT_EQ(loader.get_position(), 8u);
	loader.skip(2);
	EXPECT_EQ(loader.get_position(), 10u);
	test::expect_io_error([&] { loader.skip(1); }, L"Can`t set position to 11 in file 'meshes/a.q3d'.");
}

TEST(BasicLoader, NamesComeFromTheSource)
{
	const auto loader = loader_of("", L"meshes/house.q3d");
	EXPECT_EQ(loader.get_name(), L"meshes/house.q3d");
	EXPECT_EQ(loader.get_name_path(), L"meshes/");
	EXPECT_EQ(loader.get_full_name(), L"data/meshes/house.q3d");
	EXPECT_EQ(loader.get_size(), 0u);
}
