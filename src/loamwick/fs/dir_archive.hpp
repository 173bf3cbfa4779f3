#pragma once

#include "loamwick/fs/abstract_archive.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace loamwick
{
	/// A directory on disk. It holds only what lies inside its own real folder: names that are
	/// absolute or climb above the directory with "..", and symbolic links that lead out of it,
	/// are not held. Names come from data files, and folders from downloads, written by others.
	class DirArchive : public AbstractArchive
	{
	public:
		/// Backslashes in the path count as "/"; the path must exist. Its real folder is
		/// resolved here, once.
		explicit DirArchive(const std::wstring &path);

		/// True for files and for subdirectories inside the folder.
		bool has_file(const std::wstring &name) const override;
		/// The whole file read into memory.
		std::shared_ptr<DataSource> get_file(const std::wstring &name) override;
		std::wstring get_type_name() const override { return L"dir"; }
		std::wstring get_name() const override { return name; }

	private:
		enum class Place
		{
			inside,
			outside,
			missing
		};

		/// Where the name leads; real_file gets the file's real path when it is inside.
		Place locate(const std::wstring &file_name, std::filesystem::path &real_file) const;
		Place locate_through_links(const std::wstring &file_name,
			std::filesystem::path &real_file) const;

		std::filesystem::path path;
		std::wstring name;
		std::filesystem::path real_folder;
		/// The answer of the last has_file, for the get_file that the file system sends right
		/// after it: the walk to the file is not repeated.
		mutable struct
		{
			std::wstring name;
			std::optional<Place> place;
			std::filesystem::path real_file;
		} last_located;
	};

	/// Makes the "dir" archives of "config.xml".
	class DirArchiveFactory : public AbstractArchiveFactory
	{
	public:
		/// The directory archive at path; a path that is no directory fails with io_error.
		std::shared_ptr<AbstractArchive> create_archive(const std::wstring &path) override;
		std::wstring get_name() const override { return L"dir"; }
	};
}
