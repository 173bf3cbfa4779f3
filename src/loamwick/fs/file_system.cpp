/*
 * Finds data files by asking the archives in vector order and taking the first that reports the
 * name, so an earlier archive hides files of the same name in later ones. load_archives fills the
 * vector from XML through the factory that ArchiveLoader gives for each tag name, then turns it
 * round; add_archive just appends.
 */
#include "loamwick/fs/file_system.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/fs/archive_loader.hpp"
#include "loamwick/fs/data_source.hpp"

#include <algorithm>

namespace loamwick
{
	std::shared_ptr<DataSource> FileSystem::get_data_source(const std::wstring &name) const
	{
		log_info(LogCategoryType::file_io, format_message(L"Loading file '%1%'.", name));
		for (const auto &archive : archives)
		{
			log_info(LogCategoryType::file_io,
				format_message(L"Checking archive '%1%'.", archive->get_name()));
			if (archive->has_file(name))
			{
				log_info(LogCategoryType::file_io,
					format_message(L"Loading file '%1%' in archive '%2%'.", name, archive->get_name()));
				return archive->get_file(name);
			}
		}
		throw file_not_found(format_message(L"Can`t find file '%1%'.", name));
	}

	void FileSystem::add_archive(const std::shared_ptr<AbstractArchive> &archive)
	{
		archives.push_back(archive);
	}

	void FileSystem::load_archives(XmlReader &reader)
	{
		reader.read_element_start(L"archives");
		// An empty tag has no end node: reading on would take the next sibling for an archive.
		if (!reader.is_empty_element())
		{
			reader.read();
			while (reader.is_element())
			{
				const auto &factory = ArchiveLoader::get().get_archive_factory(reader.get_name());
				const std::wstring path = reader.read_element_text();
				add_archive(factory->create_archive(path));
				log_info(LogCategoryType::file_io, format_message(L"Added archive '%1%'.", path));
				reader.read();
			}
		}
		// Archives listed a, b, c are searched c, b, a. One appended after this call is asked
		// last.
		std::reverse(archives.begin(), archives.end());
	}
}
