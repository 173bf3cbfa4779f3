#pragma once

#include <memory>
#include <string>

namespace loamwick
{
	class DataSource;

	/// A place the file system searches for named files.
	class AbstractArchive
	{
	public:
		virtual ~AbstractArchive() = default;

		/// Whether the archive holds a file of exactly this name.
		virtual bool has_file(const std::wstring &name) const = 0;
		/// A new source positioned at 0.
		virtual std::shared_ptr<DataSource> get_file(const std::wstring &name) = 0;
		/// "dir" or "zip".
		virtual std::wstring get_type_name() const = 0;
		/// The archive's name in messages.
		virtual std::wstring get_name() const = 0;
	};

	/// Builds the archives of one type name from the paths in the configuration.
	class AbstractArchiveFactory
	{
	public:
		virtual ~AbstractArchiveFactory() = default;

		/// The archive at path; fails when it cannot be opened as this factory's kind.
		virtual std::shared_ptr<AbstractArchive> create_archive(const std::wstring &path) = 0;
		/// The archive type name served.
		virtual std::wstring get_name() const = 0;
	};
}
