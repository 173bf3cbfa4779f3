#pragma once

#include "loamwick/fs/abstract_archive.hpp"

#include <memory>
#include <string>
#include <vector>

namespace loamwick
{
	class DataSource;
	class XmlReader;

	/// Turns the name of a data file into a data source from the first archive that holds it.
	class FileSystem
	{
	public:
		/// A new source at position 0; file_not_found when no archive holds the name. Each request
		/// logs the name, every archive asked and the one that answered.
		std::shared_ptr<DataSource> get_data_source(const std::wstring &name) const;

		/// Reads the "archives" element: one child per archive, named by its type ("dir", "zip")
		/// and holding its path. The archive listed last is searched first.
		void load_archives(XmlReader &reader);

		/// Appends one archive at the end of the search order.
		void add_archive(const std::shared_ptr<AbstractArchive> &archive);

		/// The archives in the order of their registration; lookups go from the last to the first.
		const std::vector<std::shared_ptr<AbstractArchive>> &get_archives() const noexcept
		{
			return archives;
		}

	private:
		std::vector<std::shared_ptr<AbstractArchive>> archives;
	};
}
