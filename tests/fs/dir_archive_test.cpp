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

	/// outside.txt next to data/, which holds f.txt and sub/g.txt.
	struct DataDir
	{
		test::ScopedDir root;
		std::wstring data;

		DataDir()
		{
			root.write("outside.txt", "secret");
			root.write("data/f.txt", "f");
			root.write("data/sub/g.txt", "g");
			root.write("data/caf\xc3\xa9.txt", "utf-8 name");
			data = wide(root.path().filename() / "data");
		}
	};
}

TEST(DirArchive, HoldsFilesAndSubdirectoriesButNothingOutsideItsDirectory)
{
	DataDir dir;
	const DirArchive archive(dir.data);
	const std::wstring outside_absolute = wide(dir.root.path() / "outside.txt");
	struct Case
	{
		std::wstring name;
		bool held;
	};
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
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(archive.has_file(c.name), c.held) << testing::PrintToString(c.name);
	}
}

TEST(DirArchive, GetFileReadsTheWholeFileIntoMemory)
{
	DataDir dir;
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

	test::expect_io_error([&] { archive.get_file(L"sub"); },
		L"Can`t open file '" + archive.get_name() + L"sub'.");
	test::expect_failure([&] { archive.get_file(L"../outside.txt"); },
		ExtendedExceptionType::file_not_found,
		L"Can`t find file '../outside.txt' in directory '" + archive.get_name() + L"'.");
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
