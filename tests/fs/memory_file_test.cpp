/*
 * Writes and reads integers through a MemoryFile over a shared byte array, and checks that an
 * access which doesn't fit is refused whole, with the offset left where it was. The bytes are in
 * host order and can be seen directly in the array.
 */
#include "fs_test_support.hpp"
#include "loamwick/fs/memory_file.hpp"

#include <cstring>

using namespace loamwick;

namespace
{
	// The 0xAA fill makes untouched bytes recognisable. memset needs a valid pointer even for zero
	// bytes, so an empty array skips it.
	std::shared_ptr<ByteArray> bytes(std::size_t size)
	{
		auto array = std::make_shared<ByteArray>(size);
		if (size != 0)
		{
			std::memset(array->data(), 0xAA, size);
		}
		return array;
	}
}

TEST(MemoryFile, ThreeShortsFillSixBytesAndTheFourthIsRefused)
{
	MemoryFile file(bytes(6));
	file.write<std::uint16_t>(1);
	file.write<std::uint16_t>(2);
	file.write<std::uint16_t>(3);
	test::expect_io_error([&] { file.write<std::uint16_t>(4); },
		L"Can`t write 2 bytes, because only 0 bytes left.");
	EXPECT_EQ(file.get_offset(), 6u);
}

TEST(MemoryFile, RefusedWriteLeavesOffsetAndBytesSoASmallerOneFits)
{
	auto array = bytes(5);
	// Starts at offset 4 of 5, which leaves one byte: too few for 4, enough for the later single
	// one.
	MemoryFile file(array, 4);
	test::expect_io_error([&] { file.write<std::uint32_t>(0x01020304); },
		L"Can`t write 4 bytes, because only 1 bytes left.");
	EXPECT_EQ(file.get_offset(), 4u);
	for (int i = 0; i < 5; ++i)
	{
		EXPECT_EQ(array->data()[i], 0xAA);
	}
	file.write<std::uint8_t>(0x7F);
	EXPECT_EQ(array->data()[4], 0x7F);
	EXPECT_EQ(file.get_offset(), 5u);
}

TEST(MemoryFile, ValuesReadBackInTheOrderWrittenInHostOrder)
{
	auto array = bytes(8);
	MemoryFile writer(array);
	writer.write<std::uint16_t>(0xBEEF);
	writer.write<std::uint16_t>(7);
	writer.write<std::uint32_t>(0x11223344);
	// Copied out instead of compared byte by byte, so the check holds on hosts of either byte
	// order.
	std::uint32_t last;
	std::memcpy(&last, array->data() + 4, 4);
	EXPECT_EQ(last, 0x11223344u);

	MemoryFile reader(array);
	EXPECT_EQ(reader.read(), 0xBEEF);
	EXPECT_EQ(reader.read(), 7);
	EXPECT_EQ(reader.get_offset(), 4u);
}

TEST(MemoryFile, ReadsPastTheEndAreRefused)
{
	MemoryFile file(bytes(3), 2);
	test::expect_io_error([&] { file.read(); }, L"Can`t read 2 bytes, because only 1 bytes left.");
	EXPECT_EQ(file.get_offset(), 2u);
	// An offset beyond the array (and an empty array) leaves nothing, not a wrapped-round count.
	MemoryFile beyond(bytes(0), 4);
	test::expect_io_error([&] { beyond.write<std::uint8_t>(1); },
		L"Can`t write 1 bytes, because only 0 bytes left.");
}
