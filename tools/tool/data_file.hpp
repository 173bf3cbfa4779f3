#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace loamwick
{
	class DataSource;
}

namespace loamwick::tool
{
	/// A file on disk as the engine names it: a name inside a data directory, which a directory
	/// archive of config.xml would serve. Names relative to the file (the materials of a mesh)
	/// then come out as the engine builds them.
	struct DataFile
	{
		/// The data directory, absolute.
		std::filesystem::path root;
		/// The name inside it in UTF-8, with "/" between the parts:
		/// 3dobjects/structures/lamppost.q3d.
		std::string name;
		/// The path as the user gave it, for headings and messages.
		std::string shown;
	};

	/// The conventional names of resource list files, which mark a data directory.
	bool is_data_directory(const std::filesystem::path &directory);

	/// Locates a file given on the command line. The data directory is `root` when it is not
	/// empty, else the nearest directory above the file that holds a resource list, else the
	/// working directory when the file lies below it, else the file's own directory. Touches
	/// nothing of the engine, so it can run before the working directory changes.
	DataFile locate_data_file(const std::string &file, const std::string &root);

	/// The file as the engine's directory archive opens it, named by its name in the data.
	std::shared_ptr<DataSource> open_data_file(const DataFile &file);
}
