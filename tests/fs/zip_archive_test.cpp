#include "fs_test_support.hpp"
#include "loamwick/core/encoding.hpp"
#include "loamwick/fs/zip_archive.hpp"
#include "loamwick/fs/zip_source.hpp"
#include "formats/zip_writer.hpp"

using namespace loamwick;
using formats::ZipEntry;
using formats::ZipWriter;

namespace
{
	std::shared_ptr<ZipArchive> open_zip(const std::string &bytes)
	{
		return std::make_shared<ZipArchive>(std::make_shared<MemorySource>(L"test.zip", L"", bytes));
	}

	std::string content(ZipArchive &archive, const std::wstring &name)
	{
		const auto source = archive.get_file(name);
		std::string bytes(source->get_size(), '\0');
		source->read(bytes.data(), source->get_size());
		return bytes;
	}

	void put32(std::string &bytes, std::size_t at, std::uint32_t value)
	{
		for (int i = 0; i < 4; ++i)
		{
			bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
		}
	}

	std::uint32_t get32(const std::string &bytes, std::size_t at)
	{
		std::uint32_t value = 0;
		for (int i = 3; i >= 0; --i)
		{
			value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
		}
		return value;
	}

	const std::string text = "wall wall wall wall wall wall wall wall wall wall wall";
}

TEST(ZipArchive, EveryKindOfEntryGivesItsContent)
{
	ZipWriter writer;
	writer.add_stored("stored.txt", text)
		.add_deflated("textures/deflated.dds", text)
		.add(ZipEntry{.name = "streamed.txt", .content = text, .method = 8, .sizes_after_data = true})
		.add(ZipEntry{.name = "streamed-bare.txt",
			.content = text,
			.method = 8,
			.sizes_after_data = true,
			.descriptor_signature = false})
		.add(ZipEntry{.name = "streamed-stored.txt", .content = "plain", .sizes_after_data = true})
		.add(ZipEntry{.name = "with-extra.txt", .content = "x", .extra = "EXTRA FIELD"})
		.add_stored("empty.txt", "")
		.add_stored("caf\xc3\xa9.txt", "utf-8 name")
		.add_stored("last.txt", "after the streamed ones");
	const auto archive = open_zip(writer.bytes());
	EXPECT_EQ(archive->get_entries().size(), 9u);
	EXPECT_EQ(content(*archive, L"stored.txt"), text);
	EXPECT_EQ(content(*archive, L"textures/deflated.dds"), text);
	EXPECT_EQ(content(*archive, L"streamed.txt"), text);
	EXPECT_EQ(content(*archive, L"streamed-bare.txt"), text);
	EXPECT_EQ(content(*archive, L"streamed-stored.txt"), "plain");
	EXPECT_EQ(content(*archive, L"with-extra.txt"), "x");
	EXPECT_EQ(content(*archive, L"empty.txt"), "");
	EXPECT_EQ(content(*archive, L"caf\u00e9.txt"), "utf-8 name");
	EXPECT_EQ(content(*archive, L"last.txt"), "after the streamed ones");

	const auto &streamed = archive->get_entries().at(L"streamed.txt");
	EXPECT_EQ(streamed.crc, formats::crc32_of(text));
	EXPECT_EQ(streamed.uncompressed_size, text.size());
	EXPECT_TRUE(streamed.deflated);

	const auto source = archive->get_file(L"textures/deflated.dds");
	EXPECT_EQ(source->get_name(), L"textures/deflated.dds");
	EXPECT_EQ(source->get_path(), L"test.zip");
	EXPECT_EQ(source->get_position(), 0u);
	EXPECT_EQ(archive->get_name(), L"test.zip");
	EXPECT_EQ(archive->get_type_name(), L"zip");
}

TEST(ZipArchive, NamesAreMatchedExactlyAsStored)
{
	ZipWriter writer;
	writer.add_stored("Textures/Wall.dds", "first")
		.add_stored("Textures/Wall.dds", "second")
		.add_stored(std::string("cut.txt\0after the nul", 21), "nul");
	const auto archive = open_zip(writer.bytes());
	EXPECT_EQ(content(*archive, L"Textures/Wall.dds"), "first");
	EXPECT_TRUE(archive->has_file(L"cut.txt"));
	EXPECT_EQ(content(*archive, L"cut.txt"), "nul");
	const std::wstring others[] = {L"textures/wall.dds", L"Textures\\Wall.dds", L"./Textures/Wall.dds",
		std::wstring(L"cut.txt\0after the nul", 21)};
	for (const auto &other : others)
	{
		EXPECT_FALSE(archive->has_file(other)) << testing::PrintToString(other);
	}
	test::expect_failure([&] { archive->get_file(L"textures/wall.dds"); },
		ExtendedExceptionType::file_not_found,
		L"Can`t find file 'textures/wall.dds' in zip file 'test.zip'.");
}

TEST(ZipArchive, ArchiveWithOnlyTheEndRecordIsEmpty)
{
	const auto archive = open_zip(ZipWriter().bytes());
	EXPECT_TRUE(archive->get_entries().empty());
	EXPECT_FALSE(archive->has_file(L""));
	EXPECT_FALSE(archive->has_file(L"a.txt"));
}

TEST(ZipArchive, UnsupportedMethodFailsTheWholeArchive)
{
	ZipWriter writer;
	writer.add_stored("good.txt", "fine").add(ZipEntry{.name = "odd.bin", .content = "??", .method = 12});
	test::expect_io_error([&] { open_zip(writer.bytes()); },
		L"Unsupported compression method 12 in zip file 'test.zip'.");
}

TEST(ZipArchive, TruncatedAndHostileFilesFailWithTheReadFailure)
{
	ZipWriter writer;
	writer.add_stored("a.txt", "0123456789");
	const std::string whole = writer.bytes();
	const std::string local = writer.local_bytes(); // 30 + 5 + 10 bytes

	std::string wrapping = whole;
	put32(wrapping, 18, 0xFFFFFFFF - 35 + 1); // data end would wrap round to offset 0
	std::string long_name = whole;
	long_name[26] = '\xff';
	long_name[27] = '\xff';

	struct Case
	{
		const char *label;
		std::string bytes;
		std::wstring message;
	};
	const Case cases[] = {
		{"cut in the signature", whole.substr(0, 2),
			L"Can`t read 4 bytes, because only 2 bytes left in file 'test.zip'."},
		{"cut in the header", whole.substr(0, 20),
			L"Can`t read 4 bytes, because only 2 bytes left in file 'test.zip'."},
		{"cut in the data", whole.substr(0, 40), L"Can`t set position to 45 in file 'test.zip'."},
		{"no central directory", local,
			L"Can`t read 4 bytes, because only 0 bytes left in file 'test.zip'."},
		{"size wrapping round", wrapping,
			L"Can`t set position to 4294967296 in file 'test.zip'."},
		{"name longer than the file", long_name,
			L"Can`t read 65535 bytes, because only " + std::to_wstring(whole.size() - 30) +
				L" bytes left in file 'test.zip'."},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.label);
		test::expect_io_error([&] { open_zip(c.bytes); }, c.message);
	}
}

TEST(ZipArchive, ImpossibleEntrySizesFailWhenTheEntryIsRequested)
{
	const std::string deflated = formats::deflate_raw(text);
	const auto bomb_size = static_cast<std::uint32_t>(deflated.size() * 1032 + 1);
	ZipWriter writer;
	writer.add(ZipEntry{.name = "bomb", .content = text, .method = 8, .uncompressed_size = bomb_size})
		.add(ZipEntry{.name = "short", .content = text, .method = 8,
			.uncompressed_size = static_cast<std::uint32_t>(text.size() + 1)})
		.add_stored("fine", "fine");
	const auto archive = open_zip(writer.bytes());
	EXPECT_TRUE(archive->has_file(L"bomb"));
	test::expect_io_error([&] { archive->get_file(L"bomb"); },
		L"File 'bomb' in zip file 'test.zip' claims " + std::to_wstring(bomb_size) + L" bytes from " +
			std::to_wstring(deflated.size()) + L" deflated bytes, more than deflate can produce.");
	test::expect_io_error([&] { archive->get_file(L"short"); },
		L"File 'short' in zip file 'test.zip' inflates to " + std::to_wstring(text.size()) +
			L" bytes instead of " + std::to_wstring(text.size() + 1) + L".");
	EXPECT_EQ(content(*archive, L"fine"), "fine");
}

TEST(ZipArchive, StreamedEntriesNeedAnIntactCentralDirectory)
{
	ZipWriter writer;
	writer.add_stored("first.txt", "1")
		.add(ZipEntry{.name = "streamed.txt", .content = text, .method = 8, .sizes_after_data = true});
	const std::string whole = writer.bytes();
	const std::size_t end_record = whole.size() - 22;
	const std::uint32_t directory = get32(whole, end_record + 16);

	std::string outside = whole;
	put32(outside, end_record + 16, static_cast<std::uint32_t>(whole.size()));
	std::string unknown_offset = whole;
	const std::size_t second_central = directory + 46 + 9; // after first.txt's record
	put32(unknown_offset, second_central + 42, 12345);

	struct Case
	{
		const char *label;
		std::string bytes;
		std::wstring message;
	};
	const Case cases[] = {
		{"only local headers", writer.local_bytes(),
			L"Zip file 'test.zip' keeps sizes after entry data but has no central directory."},
		{"directory outside the file", outside,
			L"Zip file 'test.zip' has a central directory that lies outside the file."},
		{"entry missing from the directory", unknown_offset,
			L"Can`t find the sizes of file 'streamed.txt' in the central directory of zip file "
			L"'test.zip'."},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.label);
		test::expect_io_error([&] { open_zip(c.bytes); }, c.message);
	}

	// The end record is found behind an archive comment too.
	writer.set_comment("a comment at the very end");
	EXPECT_EQ(content(*open_zip(writer.bytes()), L"streamed.txt"), text);
}

TEST(ZipArchive, FactoryOpensTheZipFileByItsPath)
{
	test::ScopedDir dir;
	ZipWriter writer;
	writer.add_deflated("maps/startmap.gvx", "gorv");
	writer.write_file(dir.path() / "data.zip");
	const std::wstring path = utf8_to_wstring(dir.path().filename().string()) + L"/data.zip";

	ZipArchiveFactory factory;
	EXPECT_EQ(factory.get_name(), L"zip");
	const auto archive = factory.create_archive(path);
	EXPECT_EQ(archive->get_name(), path);
	const auto source = archive->get_file(L"maps/startmap.gvx");
	EXPECT_EQ(source->get_full_name(), path + L"/maps/startmap.gvx");
	char magic[4];
	source->read(magic, 4);
	EXPECT_EQ(std::string(magic, 4), "gorv");
	test::expect_io_error([&] { factory.create_archive(L"none.zip"); },
		L"File 'none.zip' doesn`t exist.");
}
