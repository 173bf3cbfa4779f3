/*
 * Checks the sources that give bytes from a file, from memory or from a zip entry: how they build
 * their names, how they read and seek, and how they refuse to open. One table runs the same steps
 * on every kind listed there, so that callers can swap them behind DataSource. The file tests
 * write real files into a temporary directory and open them by a relative name. After a failure
 * the tests read the position and then the bytes again, since a source must stay usable.
 */
#include "fs_test_support.hpp"
#include "loamwick/core/encoding.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/zip_source.hpp"
#include "formats/zip_writer.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <functional>

using namespace loamwick;

namespace
{
	// The last component alone, so it leads to the directory only from the directory's parent.
	std::wstring relative_name(const test::ScopedDir &dir)
	{
		return utf8_to_wstring(dir.path().filename().string());
	}

	// The span owns nothing: text must outlive every use of it.
	std::span<const std::uint8_t> as_bytes(const std::string &text)
	{
		return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
	}

	// Reads from the current position, not from the start, and leaves the source at its end.
	std::string read_all(DataSource &source)
	{
		std::string bytes(source.get_size() - source.get_position(), '\0');
		source.read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
		return bytes;
	}
}

TEST(DataSource, NamesFromNameAndPath)
{
	struct Case
	{
		const wchar_t *name;
		const wchar_t *path;
		const wchar_t *name_path;
		const wchar_t *full_path;
		const wchar_t *full_name;
	};
	// A "/" joins path and name only where the path is neither empty nor already ended by a
	// separator of either kind. The name path keeps its last separator as written, so a/b\c.dds
	// gives a/b\. For a name without a directory the full path is the path unchanged, as with
	// data.zip.
	const Case cases[] = {
		{L"a/b\\c.dds", L"data/", L"a/b\\", L"data/a/b\\", L"data/a/b\\c.dds"},
		{L"a\\b/c.dds", L"", L"a\\b/", L"a\\b/", L"a\\b/c.dds"},
		{L"c.dds", L"data.zip", L"", L"data.zip", L"data.zip/c.dds"},
		{L"maps/a.gvx", L"data", L"maps/", L"data/maps/", L"data/maps/a.gvx"},
		{L"maps/a.gvx", L"..\\data\\", L"maps/", L"..\\data\\maps/", L"..\\data\\maps/a.gvx"},
		{L"dir/", L"", L"dir/", L"dir/", L"dir/"},
	};
	for (const auto &c : cases)
	{
		const MemorySource source(c.name, c.path, std::uint32_t{0});
		EXPECT_EQ(source.get_name(), c.name);
		EXPECT_EQ(source.get_path(), c.path);
		EXPECT_EQ(source.get_name_path(), c.name_path) << c.name;
		EXPECT_EQ(source.get_full_path(), c.full_path) << c.name;
		EXPECT_EQ(source.get_full_name(), c.full_name) << c.name;
	}
}

// Every kind follows one rule: all or nothing, and a failure keeps the position.
TEST(DataSource, ReadAndSeekRulesOfEveryKind)
{
	const std::string content = "0123456789";
	test::ScopedDir dir;
	dir.write("ten.bin", content);
	const std::wstring directory = relative_name(dir);
	// The failing read starts at 6 of 10 bytes, so 4 are left when 5 are asked for. FileSource
	// words its failure without that count.
	const std::wstring memory_read = L"Can`t read 5 bytes, because only 4 bytes left in file 'ten.bin'.";
	struct Kind
	{
		const char *label;
		// A function rather than a ready source, so that each is opened inside the loop, under the
		// trace with its label.
		std::function<std::shared_ptr<DataSource>()> open;
		std::wstring read_failure;
	};
	const Kind kinds[] = {
		{"FileSource", [&] { return std::make_shared<FileSource>(L"ten.bin", directory); },
			L"Can`t read 5 bytes in file 'ten.bin'."},
		{"MemorySource", [&] { return std::make_shared<MemorySource>(L"ten.bin", L"", content); },
			memory_read},
		{"MemoryBufferedFileSource",
			[&] { return std::make_shared<MemoryBufferedFileSource>(L"ten.bin", directory); },
			memory_read},
		{"stored ZipSource",
			[&] {
				return std::make_shared<ZipSource>(L"ten.bin", L"a.zip", as_bytes(content), 10,
					false, 0);
			},
			memory_read},
		{"deflated ZipSource",
			[&] {
				// This string dies when the lambda returns, so a deflated source must be done with
				// the packed bytes once it is constructed. The stored one views content, which
				// lives through the whole test.
				const std::string deflated = formats::deflate_raw(content);
				return std::make_shared<ZipSource>(L"ten.bin", L"a.zip", as_bytes(deflated), 10,
					true, formats::crc32_of(content));
			},
			memory_read},
	};
	for (const auto &kind : kinds)
	{
		SCOPED_TRACE(kind.label);
		const auto source = kind.open();
		EXPECT_EQ(source->get_size(), 10u);
		EXPECT_EQ(source->get_position(), 0u);
		char buffer[16] = {};
		source->set_position(6);
		test::expect_io_error([&] { source->read(buffer, 5); }, kind.read_failure);
		EXPECT_EQ(source->get_position(), 6u);
		// Exactly the rest can still be read, which shows that the failed read used up nothing. At
		// the end, a read of zero bytes succeeds even into a null buffer.
		EXPECT_EQ(source->read(buffer, 4), 4u);
		EXPECT_EQ(std::string(buffer, 4), "6789");
		EXPECT_EQ(source->get_position(), 10u);
		EXPECT_EQ(source->read(nullptr, 0), 0u);

		// The size itself is a valid position, with nothing left to read; one more is refused.
		source->set_position(10);
		test::expect_io_error([&] { source->set_position(11); },
			L"Can`t set position to 11 in file 'ten.bin'.");
		EXPECT_EQ(source->get_position(), 10u);
		source->set_position(0);
		EXPECT_EQ(read_all(*source), content);
	}
}

TEST(FileSource, OpeningFailures)
{
	test::ScopedDir dir;
	dir.write("sub/inner.bin", "x");
	const std::wstring directory = relative_name(dir);
	ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
	struct Case
	{
		std::function<void()> open;
		std::wstring message;
	};
	// Without a directory argument the message names the missing file, with backslashes turned
	// into "/". With one, a missing directory is reported first; in an existing directory,
	// whatever cannot be opened as a regular file gives the same message, be it absent, a
	// directory or a pipe. A directory already ending in "/" gets no second one.
	const Case cases[] = {
		{[] { FileSource source(L"missing/none.bin"); },
			L"File 'missing/none.bin' doesn`t exist."},
		{[] { FileSource source(L"missing\\none.bin"); },
			L"File 'missing/none.bin' doesn`t exist."},
		{[] { FileSource source(L"none.bin", L"no-such-dir"); },
			L"Directory 'no-such-dir' doesn`t exist."},
		{[&] { FileSource source(L"none.bin", directory + L"/"); },
			L"Can`t open file '" + directory + L"/none.bin'."},
		{[&] { FileSource source(L"sub", directory); },
			L"Can`t open file '" + directory + L"/sub'."},
		// A pipe would block the reader forever.
		{[&] { FileSource source(L"pipe", directory); },
			L"Can`t open file '" + directory + L"/pipe'."},
	};
	for (const auto &c : cases)
	{
		test::expect_io_error(c.open, c.message);
	}
}

TEST(FileSource, OpensByNameAloneOrInADirectoryWithEitherSeparator)
{
	test::ScopedDir dir;
	dir.write("sub/inner.bin", "inner");
	const std::wstring directory = relative_name(dir);

	FileSource alone(directory + L"\\sub\\inner.bin");
	EXPECT_EQ(alone.get_path(), L"");
	EXPECT_EQ(read_all(alone), "inner");

	// The backslash works for opening, yet the full name keeps it as the caller wrote it.
	FileSource inside(L"sub\\inner.bin", directory);
	EXPECT_EQ(inside.get_full_name(), directory + L"/sub\\inner.bin");
	EXPECT_EQ(read_all(inside), "inner");
}

// Small reads come from a window of the file; reads across its edge, large reads and jumps back
// must still give the bytes at the position.
TEST(FileSource, ReadsAnywhereGiveTheBytesAtThePosition)
{
	std::string content(200 * 1024 + 7, '\0');
	for (std::size_t i = 0; i < content.size(); ++i)
	{
		// The shifted term changes every 512 bytes, as the product alone would repeat every 256.
		// Bytes 65536 apart differ, since i >> 9 grows by 128 between them, so data from the wrong
		// 64 KiB block shows up.
		content[i] = static_cast<char>((i * 131) ^ (i >> 9));
	}
	test::ScopedDir dir;
	dir.write("big.bin", content);
	FileSource source(L"big.bin", relative_name(dir));
	// The order matters, as each read meets what the one before left: 65530 + 12 and 65534 + 4
	// cross 65536, 70000 bytes exceed 64 KiB, {10, 2} jumps back, and one read ends at the last
	// byte of the file.
	const std::pair<std::uint32_t, std::uint32_t> reads[] = {
		{0, 4}, {4, 30}, {65530, 12}, {65536 - 2, 4}, {100, 70000}, {10, 2}, {130000, 65536},
		{static_cast<std::uint32_t>(content.size() - 3), 3}, {65536 * 2 + 1, 1}, {0, 1}};
	for (const auto &[position, count] : reads)
	{
		source.set_position(position);
		std::string bytes(count, '\0');
		ASSERT_EQ(source.read(bytes.data(), count), count);
		EXPECT_EQ(bytes, content.substr(position, count)) << position << " " << count;
		EXPECT_EQ(source.get_position(), position + count);
	}
	source.set_position(0);
	EXPECT_EQ(read_all(source), content);
}

TEST(FileSource, FileThatShrinksAfterOpeningFailsTheReadAndKeepsThePosition)
{
	test::ScopedDir dir;
	const auto file = dir.write("shrinks.bin", "0123456789");
	FileSource source(L"shrinks.bin", relative_name(dir));
	source.set_position(2);
	// The source was opened at 10 bytes, so 8 from position 2 still fit the size it knew; only the
	// read itself can find out that the file now ends at 4. The two bytes that remain must then
	// still come from position 2.
	std::filesystem::resize_file(file, 4);
	char buffer[8];
	test::expect_io_error([&] { source.read(buffer, 8); }, L"Can`t read 8 bytes in file 'shrinks.bin'.");
	EXPECT_EQ(source.get_position(), 2u);
	EXPECT_EQ(source.read(buffer, 2), 2u);
	EXPECT_EQ(std::string(buffer, 2), "23");
}

// Sizes are 32-bit: a larger file would otherwise be read with a wrapped-round size.
TEST(FileSource, FileOfFourGibibytesIsRefused)
{
	test::ScopedDir dir;
	const auto file = dir.write("huge.bin", "");
	std::error_code error;
	// 2^32 + 16 is 4294967312, which would wrap to a believable size of 16. Resizing makes a
	// sparse file where the file system can; where it refuses, the test is skipped.
	std::filesystem::resize_file(file, (std::uint64_t{1} << 32) + 16, error);
	if (error)
	{
		GTEST_SKIP() << "no sparse file here: " << error.message();
	}
	const std::wstring directory = relative_name(dir);
	test::expect_io_error([&] { FileSource source(L"huge.bin", directory); },
		L"Can`t open file '" + directory +
			L"/huge.bin' of 4294967312 bytes: a data source holds at most 4294967295 bytes.");
}

TEST(MemoryBufferedFileSource, HoldsTheWholeFileAndAnEmptyOneHasNothing)
{
	test::ScopedDir dir;
	const auto file = dir.write("data.bin", std::string("a\0b", 3));
	dir.write("empty.bin", "");
	const std::wstring directory = relative_name(dir);

	MemoryBufferedFileSource buffered(L"data.bin", directory);
	// With the file gone, the bytes can only come from memory. The NUL in the middle shows that
	// the content is not cut like a C string.
	std::filesystem::remove(file);
	EXPECT_EQ(buffered.get_path(), directory);
	EXPECT_EQ(read_all(buffered), std::string("a\0b", 3));

	MemoryBufferedFileSource empty(L"empty.bin", directory);
	EXPECT_EQ(empty.get_size(), 0u);
	EXPECT_EQ(empty.read(nullptr, 0), 0u);
	test::expect_io_error([&] { MemoryBufferedFileSource missing(L"gone.bin", L"nowhere"); },
		L"Directory 'nowhere' doesn`t exist.");
}
