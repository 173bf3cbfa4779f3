#pragma once

#include "loamwick/fs/abstract_archive.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace loamwick
{
	/// A directory on disk. Names that are absolute or climb above the directory with ".." are
	/// not held: names come from data files written by others.
	class DirArchive : public AbstractArchive
	{
	public:
		/// Backslashes in the path count as "/"; the path must exist.
		explicit DirArchive(const std::wstring &path);

		/// True for files and for subdirectories.
		bool has_file(const std::wstring &name) const override;
		/// The whole file read into memory.
		std::shared_ptr<DataSource> get_file(const std::wstring &name) override;
		std::wstring get_type_name() const override { return L"dir"; }
		std::wstring get_name() const override { return name; }

	private:
		std::filesystem::path path;
		std::wstring name;
	};

	class DirArchiveFactory : public AbstractArchiveFactory
	{
	public:
		std::shared_ptr<AbstractArchive> create_archive(const std::wstring &path) override;
		std::wstring get_name() const override { return L"dir"; }
	};
}
