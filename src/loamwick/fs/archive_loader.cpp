/*
 * Keeps the archive factories in one process-wide list and finds them by type name. Registration
 * appends to the list and lookup scans it from the front, so a second factory of the same name is
 * never returned by the lookup.
 */
#include "loamwick/fs/archive_loader.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/fs/dir_archive.hpp"
#include "loamwick/fs/zip_archive.hpp"

namespace loamwick
{
	ArchiveLoader &ArchiveLoader::get()
	{
		static ArchiveLoader instance;
		return instance;
	}

	void ArchiveLoader::add_factory(const std::shared_ptr<AbstractArchiveFactory> &factory)
	{
		factories.push_back(factory);
		log_info(LogCategoryType::library, format_message(L"Using '%1%'.", factory->get_name()));
	}

	// The reference points into the vector, and a later add_factory may reallocate it; copy the
	// shared_ptr to keep the factory.
	const std::shared_ptr<AbstractArchiveFactory> &ArchiveLoader::get_archive_factory(
		const std::wstring &type_name) const
	{
		for (const auto &factory : factories)
		{
			if (factory->get_name() == type_name)
			{
				return factory;
			}
		}
		throw invalid_parameter(format_message(L"Archive type '%1%' not supported.", type_name));
	}

	void register_archive_factories()
	{
		auto &loader = ArchiveLoader::get();
		loader.add_factory(std::make_shared<DirArchiveFactory>());
		loader.add_factory(std::make_shared<ZipArchiveFactory>());
	}
}
