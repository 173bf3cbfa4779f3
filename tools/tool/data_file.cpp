/*
 * Turns a path from the command line into a data directory and a name inside it, and opens such a
 * pair through FileSource. Paths are made absolute and normal first, so the search for the
 * directory and the test for lying below it can work on their text.
 */
#include "data_file.hpp"

#include "command_line.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/fs/data_source.hpp"

#include <array>

namespace loamwick::tool
{
	namespace
	{
		std::filesystem::path absolute_normal(const std::string &path)
		{
			auto normal = std::filesystem::absolute(path).lexically_normal();
			// A trailing separator leaves an empty file name, so /w/data/ becomes /w/data and a
			// root typed either way gives the same directory.
			return normal.has_filename() ? normal : normal.parent_path();
		}

		bool lies_below(const std::filesystem::path &file, const std::filesystem::path &directory)
		{
			const auto relative = file.lexically_relative(directory);
			// Seen from /w/data, /w/a.dds is ../a.dds and fails; paths with different root names
			// give an empty result and fail too.
			return !relative.empty() && *relative.begin() != "..";
		}

		std::filesystem::path find_root(const std::filesystem::path &file)
		{
			for (auto directory = file.parent_path(); !directory.empty();
				 directory = directory.parent_path())
			{
				if (is_data_directory(directory))
				{
					return directory;
				}
				// The parent of / is / itself, so without this stop the loop would not end.
				if (directory == directory.root_path())
				{
					break;
				}
			}
			const auto working = std::filesystem::current_path();
			return lies_below(file, working) ? working : file.parent_path();
		}
	}

	bool is_data_directory(const std::filesystem::path &directory)
	{
		static const std::array<const char *, 5> lists = {"meshs.xml", "textures.xml", "materials.xml",
			"shaders.xml", "frame-buffers.xml"};
		for (const char *list : lists)
		{
			// With an error code, a directory that can't be examined counts as holding no list
			// instead of throwing.
			std::error_code ignored;
			if (std::filesystem::is_regular_file(directory / list, ignored))
			{
				return true;
			}
		}
		return false;
	}

	DataFile locate_data_file(const std::string &file, const std::string &root)
	{
		const auto path = absolute_normal(file);
		std::filesystem::path directory;
		if (root.empty())
		{
			directory = find_root(path);
		}
		else
		{
			directory = absolute_normal(root);
			if (!lies_below(path, directory))
			{
				throw UsageError("'" + file + "' does not lie in the data directory '" + root + "'");
			}
		}
		const auto name = path.lexically_relative(directory).generic_string();
		return {directory, name, file};
	}

	std::shared_ptr<DataSource> open_data_file(const DataFile &file)
	{
		return std::make_shared<FileSource>(utf8_to_wstring(file.name), utf8_to_wstring(file.root.string()));
	}
}
