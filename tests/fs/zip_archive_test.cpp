/*
 * Builds zip files with ZipWriter, damages some of them byte by byte, and checks what ZipArchive
 * lists, returns and refuses. Opening walks the local headers from the start of the file and holds
 * the result against the central directory if there is one, so faults in the structure fail the
 * constructor. The content of an entry is inflated and checked only when get_file asks for it, so
 * one bad entry leaves the others readable. Most archives lie in memory under the name test.zip,
 * which the expected messages repeat.
 */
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
	// The constructor parses the headers, so a malformed file throws from here and not from a
	// later request.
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

	// Writes the lowest byte first, as zip fields are stored: 0x01020304 becomes 04 03 02 01.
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
			// The cast to an unsigned byte keeps values from 0x80 up from being sign-extended into
			// the higher bits.
			value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
		}
		return value;
	}

	// So repetitive that its deflated form is shorter, which the tests with false sizes build on.
	const std::string text = "wall wall wall wall wall wall wall wall wall wall wall";
}

TEST(ZipArchive, EveryKindOfEntryGivesItsContent)
{
	// Streamed entries have their sizes behind the data, with or without a signature before them.
	// The last entry shows that the walk lands on the right byte after stepping over them.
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

	// The checksum and sizes of a streamed entry are known as soon as the archive is open, before
	// its content is asked for.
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
	// Of two entries with the same name the first wins. The third name has 21 characters including
	// a NUL, and the archive keeps only the seven before it.
	ZipWriter writer;
	writer.add_stored("Textures/Wall.dds", "first")
		.add_stored("Textures/Wall.dds", "second")
		.add_stored(std::string("cut.txt\0after the nul", 21), "nul");
	const auto archive = open_zip(writer.bytes());
	EXPECT_EQ(content(*archive, L"Textures/Wall.dds"), "first");
	EXPECT_TRUE(archive->has_file(L"cut.txt"));
	EXPECT_EQ(content(*archive, L"cut.txt"), "nul");
	// No separator, case or "./" is adjusted here, whereas a directory archive accepts backslashes
	// and dots in a path.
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
	// The first entry is fine, but the unknown method of the second already fails the opening, so
	// neither can be read.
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
	// Offset 18 holds the compressed size, and the data begins at 30 + 5 = 35. The value written
	// is 4294967261, so the end comes to 4294967296, which in 32 bits would be 0 and send the walk
	// back to the start.
	put32(wrapping, 18, 0xFFFFFFFF - 35 + 1); // data end would wrap round to offset 0
	std::string long_name = whole;
	// Offsets 26 and 27 hold the length of the name, now 65535. The name begins after the 30 bytes
	// of the fixed header, so whole.size() - 30 bytes are left for it.
	long_name[26] = '\xff';
	long_name[27] = '\xff';

	struct Case
	{
		const char *label;
		std::string bytes;
		std::wstring message;
	};
	// Cut at 20 bytes, the file ends inside the 4-byte field at offset 18, which leaves 2. Cut at
	// 40, the data should run to 30 + 5 + 10 = 45.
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
	// Deflate can't expand data more than 1032 times, so this is one byte more than these deflated
	// bytes could ever give.
	const auto bomb_size = static_cast<std::uint32_t>(deflated.size() * 1032 + 1);
	ZipWriter writer;
	writer.add(ZipEntry{.name = "bomb", .content = text, .method = 8, .uncompressed_size = bomb_size})
		.add(ZipEntry{.name = "short", .content = text, .method = 8,
			.uncompressed_size = static_cast<std::uint32_t>(text.size() + 1)})
		.add_stored("fine", "fine");
	const auto archive = open_zip(writer.bytes());
	// The false size doesn't hinder the listing; it comes to light when the entry is requested.
	EXPECT_TRUE(archive->has_file(L"bomb"));
	test::expect_io_error([&] { archive->get_file(L"bomb"); },
		L"File 'bomb' in zip file 'test.zip' claims " + std::to_wstring(bomb_size) + L" bytes from " +
			std::to_wstring(deflated.size()) + L" deflated bytes, more than deflate can produce.");
	test::expect_io_error([&] { archive->get_file(L"short"); },
		L"File 'short' in zip file 'test.zip' inflates to " + std::to_wstring(text.size()) +
			L" bytes instead of " + std::to_wstring(text.size() + 1) + L".");
	// The failures of the other two entries leave the archive usable.
	EXPECT_EQ(content(*archive, L"fine"), "fine");
}

TEST(ZipArchive, StreamedEntriesNeedAnIntactCentralDirectory)
{
	ZipWriter writer;
	writer.add_stored("first.txt", "1")
		.add(ZipEntry{.name = "streamed.txt", .content = text, .method = 8, .sizes_after_data = true});
	const std::string whole = writer.bytes();
	// Without an archive comment the end record is the last 22 bytes, and the offset of the
	// central directory stands 16 bytes into it.
	const std::size_t end_record = whole.size() - 22;
	const std::uint32_t directory = get32(whole, end_record + 16);

	std::string outside = whole;
	put32(outside, end_record + 16, static_cast<std::uint32_t>(whole.size()));
	std::string unknown_offset = whole;
	// A central record has 46 fixed bytes followed by the name, here the 9 characters of
	// first.txt. The offset of the local header stands 42 bytes into the record.
	const std::size_t second_central = directory + 46 + 9; // after first.txt's record
	// No entry starts at 12345, so the streamed entry finds no record with its sizes.
	put32(unknown_offset, second_central + 42, 12345);
	// Works on a copy, because the writer itself is used again below without a Zip64 end record.
	const std::string zip64_whole = ZipWriter(writer).set_zip64_end().bytes();
	std::string zip64_outside = zip64_whole;
	// The 20-byte locator stands right before the 22-byte end record, and 8 bytes into it comes
	// the position of the Zip64 end record, which now points at the end of the file.
	put32(zip64_outside, zip64_whole.size() - 22 - 20 + 8, static_cast<std::uint32_t>(zip64_whole.size()));
	const std::string zip64_directory_outside =
		ZipWriter(writer).set_zip64_end(zip64_whole.size()).bytes();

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
		{"Zip64 end record outside the file", zip64_outside,
			L"Zip file 'test.zip' has a central directory that lies outside the file."},
		{"directory of the Zip64 end record outside the file", zip64_directory_outside,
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

	// The end record is found behind an archive comment too, and through a Zip64 end record.
	EXPECT_EQ(content(*open_zip(zip64_whole), L"streamed.txt"), text);
	// The comment moves the end record away from the last 22 bytes, so it has to be searched for.
	// This changes the writer and therefore comes after the cases built from it.
	writer.set_comment("a comment at the very end");
	EXPECT_EQ(content(*open_zip(writer.bytes()), L"streamed.txt"), text);
}

TEST(ZipArchive, FactoryOpensTheZipFileByItsPath)
{
	test::ScopedDir dir;
	ZipWriter writer;
	writer.add_deflated("maps/startmap.gvx", "gorv");
	writer.write_file(dir.path() / "data.zip");
	// Relative to the working directory; the archive takes it as its name unchanged.
	const std::wstring path = utf8_to_wstring(dir.path().filename().string()) + L"/data.zip";

	ZipArchiveFactory factory;
	EXPECT_EQ(factory.get_name(), L"zip");
	const auto archive = factory.create_archive(path);
	EXPECT_EQ(archive->get_name(), path);
	const auto source = archive->get_file(L"maps/startmap.gvx");
	// The full name joins the path of the zip file and the name of the entry with a slash.
	EXPECT_EQ(source->get_full_name(), path + L"/maps/startmap.gvx");
	char magic[4];
	source->read(magic, 4);
	EXPECT_EQ(std::string(magic, 4), "gorv");
	test::expect_io_error([&] { factory.create_archive(L"none.zip"); },
		L"File 'none.zip' doesn`t exist.");
}

// Zip64 sizes stand in an extended-information field, and in 8-byte fields of the data
// descriptor; ordinary entries after such entries are still found.
TEST(ZipArchive, Zip64EntriesGiveTheirContentAndSoDoTheEntriesAfterThem)
{
	// An extra field with id 1 and a length of 16, followed by two 8-byte sizes of zero. The
	// explicit length of 4 is needed because the literal contains NULs.
	const std::string zip64_field_of_zeros =
		std::string("\x01\x00\x10\x00", 4) + std::string(16, '\0');
	ZipWriter writer;
	writer.add(ZipEntry{.name = "stored64.txt", .content = text, .zip64 = true})
		.add(ZipEntry{.name = "deflated64.txt", .content = text, .method = 8, .zip64 = true})
		.add(ZipEntry{.name = "streamed64.txt",
			.content = text,
			.method = 8,
			.sizes_after_data = true,
			.zip64 = true})
		.add(ZipEntry{.name = "streamed64-bare.txt",
			.content = "bare",
			.sizes_after_data = true,
			.descriptor_signature = false,
			.zip64 = true})
		// A Zip64 field calls for the long descriptor, but some writers give the short one.
		.add(ZipEntry{.name = "short-descriptor.txt",
			.content = text,
			.method = 8,
			.sizes_after_data = true,
			.extra = zip64_field_of_zeros})
		.add_stored("after.txt", "still here")
		.set_zip64_end();
	const auto archive = open_zip(writer.bytes());
	EXPECT_EQ(archive->get_entries().size(), 6u);
	// With a signature, the long descriptor takes 24 bytes and the short one 16. Stepping over the
	// wrong number would miss the next header and with it after.txt.
	EXPECT_EQ(content(*archive, L"short-descriptor.txt"), text);
	EXPECT_EQ(content(*archive, L"stored64.txt"), text);
	EXPECT_EQ(content(*archive, L"deflated64.txt"), text);
	EXPECT_EQ(content(*archive, L"streamed64.txt"), text);
	EXPECT_EQ(content(*archive, L"streamed64-bare.txt"), "bare");
	EXPECT_EQ(content(*archive, L"after.txt"), "still here");
	EXPECT_EQ(archive->get_entries().at(L"deflated64.txt").uncompressed_size, text.size());
}

// The walk over the local headers can stop early, on bytes that are no header; whatever the
// central directory lists beyond that point must not just be missing.
TEST(ZipArchive, EntriesTheWalkDoesNotReachFailTheArchive)
{
	// The header of 30 bytes, the name of 9 and the content of 1 end at offset 40, where JUNK
	// stands instead of the next signature.
	ZipWriter junk;
	junk.add(ZipEntry{.name = "first.txt", .content = "1", .after_data = "JUNK"})
		.add_stored("later.txt", "2");
	// A copy again, so that junk keeps its plain end record for the other cases.
	const ZipWriter junk_zip64 = ZipWriter(junk).set_zip64_end();
	const std::wstring message = L"Can`t reach file 'later.txt' of the central directory of zip "
								 L"file 'test.zip': its local headers end at offset ";
	struct Case
	{
		const char *label;
		std::string bytes;
		std::wstring message;
	};
	const Case cases[] = {
		{"junk after an entry", junk.bytes(), message + L"40."},
		{"junk, directory found through the Zip64 end record", junk_zip64.bytes(),
			message + L"40."},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.label);
		test::expect_io_error([&] { open_zip(c.bytes); }, c.message);
	}

	// Without a central directory to hold the walk against, the entries before the junk are
	// all there is.
	const auto local_only = open_zip(junk.local_bytes() + "more junk");
	// The header of later.txt is among these bytes too, but it lies behind the junk and isn't
	// searched for.
	EXPECT_EQ(local_only->get_entries().size(), 1u);
	EXPECT_EQ(content(*local_only, L"first.txt"), "1");
}

TEST(ZipArchive, SizesAndPositionsOf4GiBOrMoreAreNotSupported)
{
	// One more than 32 bits can hold. The entries contain a single byte; the sizes are merely
	// claimed, so no large file is needed.
	constexpr std::uint64_t four_gib = 0x100000000;
	ZipWriter local;
	local.add(ZipEntry{.name = "huge.bin", .content = "x", .zip64 = true, .zip64_uncompressed_size = four_gib});
	// The sizes stand behind the data, so the value that is met first comes from the central
	// directory: 4294967296 + 5 = 4294967301.
	ZipWriter described;
	described.add(ZipEntry{.name = "huge.bin",
		.content = "x",
		.sizes_after_data = true,
		.zip64 = true,
		.zip64_compressed_size = four_gib + 5});
	ZipWriter directory;
	// Here the entry is ordinary and only the position of the central directory is too large.
	directory.add_stored("a.txt", "a").set_zip64_end(four_gib);
	const std::wstring unsupported = L" bytes: zip files of 4 GiB or more are not supported.";
	struct Case
	{
		const char *label;
		std::string bytes;
		std::wstring message;
	};
	const Case cases[] = {
		{"size in the local header", local.bytes(),
			L"Zip file 'test.zip' gives file 'huge.bin' a size or position of 4294967296" + unsupported},
		{"size in the central directory", described.bytes(),
			L"Zip file 'test.zip' gives file 'huge.bin' a size or position of 4294967301" + unsupported},
		{"place of the central directory", directory.bytes(),
			L"Zip file 'test.zip' gives its central directory a size or position of 4294967296" +
				unsupported},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.label);
		test::expect_io_error([&] { open_zip(c.bytes); }, c.message);
	}
}

// A few megabytes of deflated zeros that claim gigabytes are refused on the size they claim,
// before any memory is taken for them; a header that claims less than its data inflates to
// stops at what it claims.
TEST(ZipArchive, ZipBombsAreRefusedBeforeTheyInflate)
{
	test::ScopedDir dir;
	// The argument counts mebibytes: 1024 of them are the 1u << 30 bytes claimed below.
	const std::string gibibyte = formats::deflate_raw_zeros(1024);
	ZipWriter writer;
	writer
		.add(ZipEntry{
			.name = "textures/sand.png", .method = 8, .data = gibibyte, .uncompressed_size = 1u << 30})
		.add(ZipEntry{.name = "textures/sand-4g.png",
			.method = 8,
			.data = formats::deflate_raw_zeros(4096),
			.uncompressed_size = 0xFFFFFFFF})
		.add(ZipEntry{.name = "textures/streamed.png",
			.method = 8,
			.sizes_after_data = true,
			.data = gibibyte,
			.uncompressed_size = 1u << 30})
		.add(ZipEntry{.name = "lying.png", .method = 8, .data = gibibyte, .uncompressed_size = 4096})
		.add(ZipEntry{.name = "zeros.bin",
			.method = 8,
			.data = formats::deflate_raw_zeros(8),
			.uncompressed_size = 8u << 20});
	writer.write_file(dir.path() / "update.zip");
	const std::wstring zip = utf8_to_wstring((dir.path() / "update.zip").string());
	const auto archive = ZipArchiveFactory().create_archive(zip);
	// The limit is 256 * 1048576 = 268435456 bytes, a quarter of what the first entry claims.
	const std::wstring limit = L" bytes, more than the 268435456 bytes (256 MiB) a zip entry may "
							   L"inflate to.";
	struct Case
	{
		std::wstring name;
		std::wstring message;
	};
	// The first three fail on the claimed size alone. lying.png claims a harmless 4096 bytes, so
	// it is inflated and fails once more than that comes out.
	const Case cases[] = {
		{L"textures/sand.png",
			L"File 'textures/sand.png' in zip file '" + zip + L"' claims 1073741824" + limit},
		{L"textures/sand-4g.png",
			L"File 'textures/sand-4g.png' in zip file '" + zip + L"' claims 4294967295" + limit},
		{L"textures/streamed.png",
			L"File 'textures/streamed.png' in zip file '" + zip + L"' claims 1073741824" + limit},
		{L"lying.png",
			L"File 'lying.png' in zip file '" + zip + L"' inflates to more than 4096 bytes."},
	};
	for (const auto &c : cases)
	{
		test::expect_io_error([&] { archive->get_file(c.name); }, c.message);
	}
	const auto zeros = archive->get_file(L"zeros.bin");
	// Filled with ones, so that bytes the read leaves untouched would differ from the expected
	// zeros.
	std::string bytes(zeros->get_size(), '\1');
	zeros->read(bytes.data(), zeros->get_size());
	EXPECT_EQ(bytes, std::string(8u << 20, '\0'));
}

// Entries larger than the pieces in which they are read, stored and deflated.
TEST(ZipArchive, LargeEntriesAreReadWholeFromTheZipFile)
{
	std::string noise(300 * 1024, '\0');
	// A fixed seed gives the same bytes in each run, and unsigned arithmetic may wrap without
	// harm.
	std::uint32_t state = 12345;
	for (auto &byte : noise)
	{
		state = state * 1103515245 + 12345;
		// Takes the top byte, because the low bits of such a generator repeat after a short
		// period. Noise hardly compresses, so the deflated entry stays large as well.
		byte = static_cast<char>(state >> 24);
	}
	test::ScopedDir dir;
	ZipWriter writer;
	writer.add_stored("stored.bin", noise).add_deflated("deflated.bin", noise).add_stored("small", "s");
	writer.write_file(dir.path() / "large.zip");
	// Reads from a file on disk instead of from memory, so the entries really arrive in pieces.
	ZipArchive archive(std::make_shared<FileSource>(utf8_to_wstring((dir.path() / "large.zip").string())));
	EXPECT_EQ(content(archive, L"stored.bin"), noise);
	EXPECT_EQ(content(archive, L"deflated.bin"), noise);
	// Stands behind both large entries and is found only if their lengths were stepped over
	// correctly.
	EXPECT_EQ(content(archive, L"small"), "s");
}
