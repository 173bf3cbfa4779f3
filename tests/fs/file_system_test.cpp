/*
 * Runs a FileSystem over directory and zip archives and checks which archive answers a name, what
 * gets logged on the way and which failures come through. Archives enter either through
 * add_archive, which keeps the order of the calls, or through load_archives, which reads them from
 * XML and then reverses them so that the last one listed is asked first. A search stops at the
 * first archive that holds the name, even if opening it there fails. The tests also follow the
 * process-wide count of file bytes held by living sources.
 */
#include "fs_test_support.hpp"
#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/fs/byte_array.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/dir_archive.hpp"
#include "loamwick/fs/file_bytes.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/fs/xml_file.hpp"
#include "loamwick/fs/zip_archive.hpp"
#include "formats/zip_writer.hpp"

#include <utility>

using namespace loamwick;

namespace
{
	// Reads as many bytes as the whole source has, from wherever it stands, so it needs a fresh
	// source at position 0.
	std::string content_of(DataSource &source)
	{
		std::string bytes(source.get_size(), '\0');
		source.read(bytes.data(), source.get_size());
		return bytes;
	}

	std::string narrow(const std::wstring &text)
	{
		return wstring_to_utf8(text);
	}

	// The XML comes from memory, so a configuration can be tested without a file on disk.
	XmlFile reader_of(const std::string &xml)
	{
		return XmlFile(std::make_shared<MemorySource>(L"config.xml", L"", xml));
	}

	/// A directory archive A and a zip archive B that both hold textures/wall.dds; only A holds
	/// only-in-a.txt.
	struct TwoArchives
	{
		test::ScopedDir root;
		std::wstring a;
		std::wstring b;

		TwoArchives()
		{
			// load_archives looks up the factory by element name, so dir and zip must be
			// registered before a configuration is read.
			test::ensure_archive_factories();
			root.write("a/textures/wall.dds", "wall from a");
			root.write("a/only-in-a.txt", "a");
			formats::ZipWriter writer;
			writer.add_deflated("textures/wall.dds", "wall from b");
			writer.write_file(root.path() / "b.zip");
			// Relative to the working directory, and the logged names and messages are expected to
			// repeat these paths unchanged.
			const std::wstring base = utf8_to_wstring(root.path().filename().string());
			a = base + L"/a";
			b = base + L"/b.zip";
		}

		// The element names are the archive types. The directory is listed first, so after loading
		// the zip file is the one asked first.
		std::string config() const
		{
			return "<archives>\n\t<dir>" + narrow(a) + "</dir>\n\t<zip>" + narrow(b) +
				"</zip>\n</archives>";
		}
	};
}

TEST(FileSystem, EmptyFileSystemFindsNothingAfterOneLogLine)
{
	const FileSystem file_system;
	test::InfoLogTail log;
	test::expect_failure([&] { file_system.get_data_source(L"maps/startmap.gvx"); },
		ExtendedExceptionType::file_not_found, L"Can`t find file 'maps/startmap.gvx'.");
	EXPECT_EQ(log.lines(), "Loading file 'maps/startmap.gvx'.\n");
}

TEST(FileSystem, ArchiveListedLastIsAskedFirstAndAnswersAlone)
{
	const TwoArchives archives;
	FileSystem file_system;
	test::InfoLogTail load_log;
	auto reader = reader_of(archives.config());
	file_system.load_archives(reader);
	EXPECT_EQ(load_log.lines(), "Added archive '" + narrow(archives.a) + "'.\nAdded archive '" +
			narrow(archives.b) + "'.\n");
	ASSERT_EQ(file_system.get_archives().size(), 2u);
	// The log shows the directory being added first, yet the zip file stands at index 0: the list
	// is reversed once all elements are read.
	EXPECT_EQ(file_system.get_archives()[0]->get_type_name(), L"zip");

	// A new tail starts at the present end of the log, so the lines from loading don't show up in
	// it.
	test::InfoLogTail log;
	const auto wall = file_system.get_data_source(L"textures/wall.dds");
	EXPECT_EQ(content_of(*wall), "wall from b");
	EXPECT_EQ(log.lines(), "Loading file 'textures/wall.dds'.\nChecking archive '" + narrow(archives.b) +
			"'.\nLoading file 'textures/wall.dds' in archive '" + narrow(archives.b) + "'.\n");

	// The zip file is asked first and doesn't hold the name, so the search moves on and the log
	// gains a second checking line.
	test::InfoLogTail second;
	EXPECT_EQ(content_of(*file_system.get_data_source(L"only-in-a.txt")), "a");
	EXPECT_EQ(second.lines(), "Loading file 'only-in-a.txt'.\nChecking archive '" + narrow(archives.b) +
			"'.\nChecking archive '" + narrow(archives.a) + "'.\nLoading file 'only-in-a.txt' in archive '" +
			narrow(archives.a) + "'.\n");

	// The name differs from the stored one only in case. Both archives are asked, neither holds
	// it, and no line about loading from an archive appears.
	test::InfoLogTail missing;
	test::expect_failure([&] { file_system.get_data_source(L"Textures/Wall.dds"); },
		ExtendedExceptionType::file_not_found, L"Can`t find file 'Textures/Wall.dds'.");
	EXPECT_EQ(missing.lines(), "Loading file 'Textures/Wall.dds'.\nChecking archive '" +
			narrow(archives.b) + "'.\nChecking archive '" + narrow(archives.a) + "'.\n");
}

TEST(FileSystem, EveryRequestGetsANewSource)
{
	const TwoArchives archives;
	FileSystem file_system;
	file_system.add_archive(std::make_shared<DirArchive>(archives.a));
	const auto first = file_system.get_data_source(L"only-in-a.txt");
	char byte;
	first->read(&byte, 1);
	// Taken while the first source stands at position 1. A shared source would report 1 here
	// instead of 0.
	const auto second = file_system.get_data_source(L"only-in-a.txt");
	EXPECT_NE(first, second);
	EXPECT_EQ(second->get_position(), 0u);
}

// Sources and byte arrays count what they hold while they live; an open zip archive keeps none
// of its bytes between reads, so once every source of a load is gone, nothing of a file stays.
TEST(FileSystem, FileBytesAreHeldOnlyWhileTheirSourcesLive)
{
	const TwoArchives archives;
	// The counts are process-wide, so what other objects already hold is taken as the baseline and
	// the checks compare differences.
	const FileBytesInUse at_start = get_file_bytes_in_use();
	const auto in_use = [&at_start] {
		const FileBytesInUse now = get_file_bytes_in_use();
		return std::pair(now.sources - at_start.sources, now.bytes - at_start.bytes);
	};
	{
		FileSystem file_system;
		file_system.add_archive(std::make_shared<DirArchive>(archives.a));
		const auto zip = ZipArchiveFactory().create_archive(archives.b);
		file_system.add_archive(zip);
		// The zip file stays open for later reads, without its read-ahead window.
		EXPECT_EQ(in_use(), std::pair(std::int64_t{1}, std::int64_t{0}));
		{
			const auto from_zip = zip->get_file(L"textures/wall.dds");
			const auto from_dir = file_system.get_data_source(L"only-in-a.txt");
			EXPECT_EQ(content_of(*from_zip), "wall from b");
			// Three sources are the open zip file and the two files just fetched. Their bytes are
			// the 11 of "wall from b" and the 1 of "a"; reading the entry left no window behind in
			// the zip file.
			EXPECT_EQ(in_use(), std::pair(std::int64_t{3}, std::int64_t{11 + 1}));
			const ByteArray bytes(100);
			// A ByteArray adds its size to the bytes as well: 11 + 1 + 100 = 112.
			EXPECT_EQ(in_use().second, 11 + 1 + 100);
		}
		EXPECT_EQ(in_use(), std::pair(std::int64_t{1}, std::int64_t{0}));

		// A file read piece by piece keeps a window of it until it is dropped or closed.
		test::ScopedDir dir;
		dir.write("big.bin", std::string(200000, 'x'));
		FileSource file(utf8_to_wstring((dir.path() / "big.bin").string()));
		char byte;
		file.read(&byte, 1);
		EXPECT_GT(in_use().second, 0);
		file.drop_read_ahead();
		EXPECT_EQ(in_use().second, 0);
		// Reading goes on after the drop by fetching the bytes again. The file is all x, so this
		// doesn't show from which position.
		file.read(&byte, 1);
		EXPECT_EQ(byte, 'x');
	}
	// With the file system, the zip archive and the file gone, both counts are back at the
	// baseline.
	EXPECT_EQ(in_use(), std::pair(std::int64_t{0}, std::int64_t{0}));
}

// The archive that holds the name answers; its failure is not a reason to ask the next one.
TEST(FileSystem, FailureOfTheArchiveThatHoldsTheNamePropagates)
{
	const TwoArchives archives;
	archives.root.write("c/textures/wall.dds/inner.txt", "a directory of that name");
	FileSystem file_system;
	// Archives added one by one are asked in the order of the calls, so c comes before a here.
	// Swapped, a would answer and the failure would never show.
	file_system.add_archive(std::make_shared<DirArchive>(archives.a + L"/../c"));
	file_system.add_archive(std::make_shared<DirArchive>(archives.a));
	// The message repeats the path as it was given, with the "/../" still in it.
	const std::wstring c = archives.a + L"/../c";
	test::expect_io_error([&] { file_system.get_data_source(L"textures/wall.dds"); },
		L"Can`t open file '" + c + L"/textures/wall.dds'.");
}

// A link that leads out of a directory archive is a name that archive does not hold: the search
// goes on, and a name no archive really holds is not found.
TEST(FileSystem, LinkOutOfADirectoryArchiveIsNotFoundThere)
{
	const TwoArchives archives;
	archives.root.write("secret.txt", "root:x:0:0");
	archives.root.write("c/only-in-a.txt", "placeholder");
	const auto c = archives.root.path() / "c";
	// Writing the placeholder created the folder c. The file itself has to go again so that a link
	// can take its name.
	std::filesystem::remove(c / "only-in-a.txt");
	std::filesystem::create_symlink(std::filesystem::absolute(archives.root.path() / "secret.txt"),
		c / "only-in-a.txt");
	std::filesystem::create_symlink("../secret.txt", c / "passwd");
	FileSystem file_system;
	file_system.add_archive(std::make_shared<DirArchive>(archives.a + L"/../c"));
	file_system.add_archive(std::make_shared<DirArchive>(archives.a));
	// c is asked first, but its entry of that name leads out, so the text comes from a.
	EXPECT_EQ(content_of(*file_system.get_data_source(L"only-in-a.txt")), "a");
	test::expect_failure([&] { file_system.get_data_source(L"passwd"); },
		ExtendedExceptionType::file_not_found, L"Can`t find file 'passwd'.");
}

// Messages name a file inside a directory archive by the path that is opened.
TEST(FileSystem, MessagesJoinTheArchiveAndTheNameWithASeparator)
{
	const TwoArchives archives;
	archives.root.write("a/lists/entity.xml",
		"<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r>&e;</r>");
	FileSystem file_system;
	file_system.add_archive(std::make_shared<DirArchive>(archives.a));
	try
	{
		XmlFile reader(file_system, L"lists/entity.xml");
		// Reads on until the entity is met. Getting through the whole document without an
		// exception is what counts as the failure.
		while (reader.read())
		{
		}
		ADD_FAILURE() << "the external entity was read";
	}
	catch (const ExtendedException &exception)
	{
		// Only the quoted path is looked for, so the rest of the message may change freely.
		EXPECT_NE(exception.get_description().find(L"'" + archives.a + L"/lists/entity.xml'"),
			std::wstring::npos)
			<< narrow(exception.get_description());
	}
}

TEST(FileSystem, LoadArchivesEdgeCases)
{
	test::ensure_archive_factories();
	struct Case
	{
		const char *label;
		std::string xml;
		std::size_t archives;
	};
	const Case cases[] = {
		{"start and end tag", "<config><archives></archives><next>1</next></config>", 0},
		{"empty tag", "<config><archives/><next>1</next></config>", 0},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.label);
		FileSystem file_system;
		// With no archive listed, nothing may be logged either.
		test::InfoLogTail log;
		auto reader = reader_of(c.xml);
		// Steps into config first, because load_archives expects the reader to stand before the
		// archives element.
		reader.read_element_start(L"config");
		file_system.load_archives(reader);
		EXPECT_EQ(file_system.get_archives().size(), c.archives);
		EXPECT_EQ(log.lines(), "");
		EXPECT_EQ(reader.read_value<int>(L"next"), 1); // the reader stands where the caller expects
	}
}

TEST(FileSystem, LoadArchivesFailures)
{
	const TwoArchives archives;
	{
		FileSystem file_system;
		auto reader = reader_of("<archives><dir>" + narrow(archives.a) + "</dir><tar>x.tar</tar></archives>");
		test::expect_failure([&] { file_system.load_archives(reader); },
			ExtendedExceptionType::invalid_parameter, L"Archive type 'tar' not supported.");
		// The directory was added before the unknown type was met, and the failure doesn't take it
		// out again.
		EXPECT_EQ(file_system.get_archives().size(), 1u); // kept, not yet reversed
	}
	struct Case
	{
		const char *label;
		std::string xml;
		std::wstring message;
	};
	// The file that is no zip file has one byte, too few for the 4-byte signature. Read from disk,
	// the message doesn't say how many bytes were left, as one for a source in memory does.
	const Case cases[] = {
		{"missing directory", "<archives><dir>nowhere</dir></archives>",
			L"Directory 'nowhere' doesn`t exist."},
		{"missing zip file", "<archives><zip>none.zip</zip></archives>",
			L"File 'none.zip' doesn`t exist."},
		{"not a zip file", "<archives><zip>" + narrow(archives.a) + "/only-in-a.txt</zip></archives>",
			L"Can`t read 4 bytes in file '" + archives.a + L"/only-in-a.txt'."},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.label);
		FileSystem file_system;
		auto reader = reader_of(c.xml);
		test::expect_io_error([&] { file_system.load_archives(reader); }, c.message);
	}
	FileSystem file_system;
	auto wrong_root = reader_of("<archive/>");
	EXPECT_THROW(file_system.load_archives(wrong_root), ExtendedException);
	auto no_text = reader_of("<archives><dir/></archives>");
	EXPECT_THROW(file_system.load_archives(no_text), ExtendedException);
}
