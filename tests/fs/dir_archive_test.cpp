/*
 * Checks on a real tree of files and symbolic links which names a directory archive holds, what it
 * opens and how it words its failures. A test builds a DataDir, opens a DirArchive on its data
 * folder through a path relative to the working directory, then asks it for names. Holding is
 * decided by where a name really leads, while sources and messages keep the name as asked. The
 * last test reaches the same archive through the process-wide ArchiveLoader, which has to be
 * filled before a factory can be looked up.
 */
#include "fs_test_support.hpp"
#include "loamwick/core/encoding.hpp"
#include "loamwick/fs/archive_loader.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/dir_archive.hpp"

#include <filesystem>

using namespace loamwick;

namespace
{
	std::wstring wide(const std::filesystem::path &path)
	{
		return utf8_to_wstring(path.string());
	}

	/// outside.txt and elsewhere/ next to data/, which holds f.txt, sub/g.txt and links that
	/// stay inside or lead out.
	struct DataDir
	{
		test::ScopedDir root;
		// Built from the last component of the root's path, so it resolves only while the root
		// lies directly in the working directory.
		std::wstring data;

		DataDir()
		{
			root.write("outside.txt", "secret");
			root.write("elsewhere/h.txt", "h");
			root.write("data/f.txt", "f");
			root.write("data/sub/g.txt", "g");
			root.write("data/caf\xc3\xa9.txt", "utf-8 name");
			const auto folder = root.path() / "data";
			// A link stores its target as text, and a relative target counts from the link's own
			// folder, so this one is made absolute first.
			std::filesystem::create_symlink(std::filesystem::absolute(root.path() / "outside.txt"),
				folder / "passwd");
			std::filesystem::create_symlink("../elsewhere", folder / "shaders");
			std::filesystem::create_symlink("f.txt", folder / "f-link.txt");
			std::filesystem::create_symlink("sub", folder / "sub-link");
			// Climbs from data/sub to data and on to the root, then comes back in through
			// data/sub/g.txt. It ends inside, so it counts as held.
			std::filesystem::create_symlink("../../data/sub/g.txt", folder / "sub" / "round-trip.txt");
			data = wide(root.path().filename() / "data");
		}
	};
}

TEST(DirArchive, HoldsFilesAndSubdirectoriesButNothingOutsideItsDirectory)
{
	DataDir dir;
	const DirArchive archive(dir.data);
	// Used as it stands and once more with its first character replaced by a backslash, because
	// backslashes separate path parts here just as slashes do.
	const std::wstring outside_absolute = wide(dir.root.path() / "outside.txt");
	struct Case
	{
		std::wstring name;
		bool held;
	};
	// Names containing a NUL are built with an explicit length, since a plain literal would end at
	// the NUL. The accented name is held in its one-character form, and the same letter spelled as
	// e plus a combining accent is another name.
	const Case cases[] = {
		{L"f.txt", true},
		{L"sub/g.txt", true},
		{L"sub\\g.txt", true},
		{L"sub", true},
		{L"./f.txt", true},
		{L"sub/../f.txt", true},
		{L"sub//g.txt", true},
		{L"caf\u00e9.txt", true},
		{L"cafe\u0301.txt", false},
		{L"missing.txt", false},
		{L"F.TXT", false},
		{L"../outside.txt", false},
		{L"..\\outside.txt", false},
		{L"sub/../../outside.txt", false},
		{L"./../outside.txt", false},
		{outside_absolute, false},
		{L"\\" + outside_absolute.substr(1), false},
		// Cut at the NUL on its way to the system, this would name the parent directory.
		{std::wstring(L"..\0/x", 5), false},
		{std::wstring(L"f.txt\0", 6), false},
		// Links count by where they lead.
		{L"f-link.txt", true},
		{L"sub-link/g.txt", true},
		{L"sub/round-trip.txt", true},
		{L"passwd", false},
		{L"shaders", false},
		{L"shaders/h.txt", false},
		// Lexically inside, but ".." climbs from the link's target.
		{L"shaders/../outside.txt", false},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(archive.has_file(c.name), c.held) << testing::PrintToString(c.name);
	}
}

TEST(DirArchive, GetFileReadsTheWholeFileIntoMemory)
{
	DataDir dir;
	// The trailing backslash becomes part of the name as a slash, yet the messages below show one
	// separator before the file, not two.
	DirArchive archive(dir.data + L"\\");
	EXPECT_EQ(archive.get_type_name(), L"dir");
	const auto source = archive.get_file(L"sub\\g.txt");
	EXPECT_NE(dynamic_cast<MemoryBufferedFileSource *>(source.get()), nullptr);
	EXPECT_EQ(source->get_name(), L"sub\\g.txt");
	EXPECT_EQ(source->get_path(), archive.get_name());
	EXPECT_EQ(source->get_size(), 1u);
	char byte;
	source->read(&byte, 1);
	EXPECT_EQ(byte, 'g');

	// The archive's name keeps the trailing separator it was given.
	test::expect_io_error([&] { archive.get_file(L"sub"); },
		L"Can`t open file '" + dir.data + L"/sub'.");
	test::expect_io_error([&] { archive.get_file(L"missing.txt"); },
		L"Can`t open file '" + dir.data + L"/missing.txt'.");
	// Names that lead outside fail as file_not_found, while a missing name inside the directory
	// fails as io_error when it is opened.
	for (const wchar_t *outside : {L"../outside.txt", L"passwd", L"shaders/h.txt"})
	{
		test::expect_failure([&] { archive.get_file(outside); },
			ExtendedExceptionType::file_not_found,
			std::wstring(L"Can`t find file '") + outside + L"' in directory '" + archive.get_name() +
				L"'.");
	}
	// One byte is the size of the target f.txt; the link's own text would be five.
	EXPECT_EQ(archive.get_file(L"f-link.txt")->get_size(), 1u);
}

TEST(DirArchive, FolderThatIsALinkHoldsWhatItsTargetHolds)
{
	DataDir dir;
	std::filesystem::create_symlink("data", dir.root.path() / "linked-data");
	DirArchive archive(wide(dir.root.path().filename() / "linked-data"));
	EXPECT_TRUE(archive.has_file(L"sub/g.txt"));
	EXPECT_FALSE(archive.has_file(L"passwd"));
	// The full name keeps the link's name instead of the resolved target.
	EXPECT_EQ(archive.get_file(L"f.txt")->get_full_name(),
		wide(dir.root.path().filename() / "linked-data") + L"/f.txt");
}

TEST(DirArchive, NameUsesForwardSlashesAndAMissingDirectoryFails)
{
	DataDir dir;
	const std::wstring backslashed = wide(dir.root.path().filename()) + L"\\data\\sub";
	EXPECT_EQ(DirArchive(backslashed).get_name(), dir.data + L"/sub");
	// A regular file passes; it then holds nothing.
	const DirArchive file_archive(dir.data + L"/f.txt");
	EXPECT_FALSE(file_archive.has_file(L"f.txt"));
	test::expect_io_error([] { DirArchive archive(L"no\\such\\dir"); },
		L"Directory 'no/such/dir' doesn`t exist.");
}

TEST(DirArchive, ExistenceQueriesTheSystemCannotAnswerFail)
{
	DataDir dir;
	// The link points to itself, so resolving it never ends. That is reported as a failure and not
	// as a file that isn't held.
	std::filesystem::create_symlink("loop", dir.root.path() / "data" / "loop");
	const DirArchive archive(dir.data);
	test::expect_io_error([&] { archive.has_file(L"loop"); },
		L"Can`t query file '" + dir.data + L"/loop': Too many levels of symbolic links.");
}

TEST(ArchiveLoader, RegistersDirThenZipAndFindsFactoriesByExactName)
{
	const auto &loader = ArchiveLoader::get();
	if (loader.get_factories().empty()) // not yet, unless all tests share this process
	{
		// Has to exist before the registration, because it shows just the lines logged after its
		// construction.
		test::InfoLogTail log;
		register_archive_factories();
		EXPECT_EQ(log.lines(), "Using 'dir'.\nUsing 'zip'.\n");
	}
	ASSERT_EQ(loader.get_factories().size(), 2u);
	EXPECT_EQ(loader.get_archive_factory(L"dir")->get_name(), L"dir");
	EXPECT_EQ(loader.get_archive_factory(L"zip")->get_name(), L"zip");
	for (const wchar_t *unknown : {L"ZIP", L"tar", L""})
	{
		test::expect_failure([&] { loader.get_archive_factory(unknown); },
			ExtendedExceptionType::invalid_parameter,
			std::wstring(L"Archive type '") + unknown + L"' not supported.");
	}

	DataDir dir;
	const auto archive = loader.get_archive_factory(L"dir")->create_archive(dir.data);
	EXPECT_TRUE(archive->has_file(L"f.txt"));
}
