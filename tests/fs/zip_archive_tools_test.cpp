// Zip files made by the real tools, Info-ZIP zip and Python's zipfile, in the ways they write
// them: plain, stored, Zip64, streamed with data descriptors.
#include "fs_test_support.hpp"
#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/zip_archive.hpp"

#include <cstdlib>
#include <filesystem>
#include <map>

using namespace loamwick;

namespace
{
	const char *const zip_tool = "/usr/bin/zip";
	const char *const python = "/usr/bin/python3";

	/// Writes the zip file named by argv[1] with the files that follow. argv[2] is "seekable" or
	/// "stream" (an output that cannot seek, which makes zipfile write data descriptors),
	/// argv[3] "stored" or "deflated", argv[4] "zip64" or "plain".
	const char *const python_writer = R"(
import io, sys, zipfile
out, mode, method, zip64, names = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
class Stream(io.RawIOBase):
    def __init__(self, file): self.file = file
    def writable(self): return True
    def write(self, data): return self.file.write(data)
with open(out, 'wb') as file:
    target = file if mode == 'seekable' else Stream(file)
    compression = zipfile.ZIP_STORED if method == 'stored' else zipfile.ZIP_DEFLATED
    with zipfile.ZipFile(target, 'w', compression) as archive:
        for name in names:
            with open(name, 'rb') as source, archive.open(name, 'w', force_zip64=zip64 == 'zip64') as entry:
                entry.write(source.read())
)";

	/// Text that deflates well, bytes that do not, an empty file and one in a folder.
	const std::map<std::string, std::string> &originals()
	{
		static const std::map<std::string, std::string> files = [] {
			std::map<std::string, std::string> made;
			for (int i = 0; i < 40; ++i)
			{
				made["a.txt"] += "grass sand water rock " + std::to_string(i) + "\n";
			}
			for (int i = 0; i < 700; ++i)
			{
				made["b.bin"] += static_cast<char>((i * 7919 + i / 3) & 0xFF);
			}
			made["c/empty.txt"] = "";
			made["d.txt"] = "the last one";
			return made;
		}();
		return files;
	}

	std::string names_of_originals()
	{
		std::string names;
		for (const auto &[name, content] : originals())
		{
			names += " " + name;
		}
		return names;
	}

	bool run(const std::filesystem::path &dir, const std::string &command)
	{
		const std::string line = "cd '" + dir.string() + "' && " + command;
		const int status = std::system(line.c_str());
		EXPECT_EQ(status, 0) << line;
		return status == 0;
	}

	/// Entry names to contents, as the engine reads them.
	std::map<std::string, std::string> read_every_entry(const std::filesystem::path &file)
	{
		ZipArchive archive(std::make_shared<FileSource>(utf8_to_wstring(file.string())));
		std::map<std::string, std::string> found;
		for (const auto &[name, entry] : archive.get_entries())
		{
			const auto source = archive.get_file(name);
			std::string bytes(source->get_size(), '\0');
			source->read(bytes.data(), source->get_size());
			found[wstring_to_utf8(name)] = bytes;
		}
		return found;
	}

	struct ToolCase
	{
		const char *label;
		/// Run in the folder of the originals; writes out.zip.
		std::string command;
		/// Entry name to original name; empty for every original under its own name.
		std::map<std::string, std::string> entries;
	};

	std::string python_case(const std::string &mode, const std::string &method,
		const std::string &zip64)
	{
		return std::string(python) + " writer.py out.zip " + mode + " " + method + " " + zip64 +
			names_of_originals();
	}

	std::string zip_case(const std::string &options)
	{
		return std::string(zip_tool) + " -q -X -D " + options + names_of_originals();
	}
}

TEST(ZipArchive, ArchivesOfTheRealToolsGiveEveryEntry)
{
	for (const char *tool : {zip_tool, python})
	{
		ASSERT_TRUE(std::filesystem::exists(tool))
			<< tool << " is missing: the packages zip and python3 make the archives of this test";
	}
	const std::string zip = zip_tool;
	const std::map<std::string, std::string> stdin_entry = {{"-", "a.txt"}};
	const ToolCase cases[] = {
		{"zip", zip_case("out.zip"), {}},
		{"zip -0, stored", zip_case("-0 out.zip"), {}},
		{"zip -fz, Zip64", zip_case("-fz out.zip"), {}},
		{"zip -fz to a pipe: Zip64 descriptors, no Zip64 end record", zip_case("-fz -") + " | cat > out.zip",
			{}},
		{"zip -fd to a pipe: descriptors", zip_case("-fd -") + " | cat > out.zip", {}},
		{"zip from standard input: Zip64 sizes", "cat a.txt | " + zip + " -q out.zip -", stdin_entry},
		{"zip from standard input to a pipe: a Zip64 descriptor",
			"cat a.txt | " + zip + " -q - - | cat > out.zip", stdin_entry},
		{"zipfile", python_case("seekable", "deflated", "plain"), {}},
		{"zipfile, Zip64, stored", python_case("seekable", "stored", "zip64"), {}},
		{"zipfile, Zip64, deflated", python_case("seekable", "deflated", "zip64"), {}},
		{"zipfile streamed: descriptors", python_case("stream", "deflated", "plain"), {}},
		{"zipfile streamed, Zip64 descriptors, stored", python_case("stream", "stored", "zip64"), {}},
		{"zipfile streamed, Zip64 descriptors, deflated", python_case("stream", "deflated", "zip64"),
			{}},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.label);
		const test::ScopedDir dir;
		for (const auto &[name, content] : originals())
		{
			dir.write(name, content);
		}
		dir.write("writer.py", python_writer);
		if (!run(dir.path(), c.command))
		{
			continue;
		}

		std::map<std::string, std::string> expected = c.entries;
		if (expected.empty())
		{
			for (const auto &[name, content] : originals())
			{
				expected[name] = name;
			}
		}
		std::map<std::string, std::string> found;
		try
		{
			found = read_every_entry(dir.path() / "out.zip");
		}
		catch (const ExtendedException &exception)
		{
			ADD_FAILURE() << wstring_to_utf8(exception.get_text());
			continue;
		}
		EXPECT_EQ(found.size(), expected.size());
		for (const auto &[entry, original] : expected)
		{
			// The bytes themselves are no help in a failure message.
			EXPECT_TRUE(found[entry] == originals().at(original))
				<< entry << ": " << found[entry].size() << " bytes read of "
				<< originals().at(original).size();
		}
	}
}
