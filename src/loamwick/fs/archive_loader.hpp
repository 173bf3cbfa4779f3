#pragma once

#include "loamwick/fs/abstract_archive.hpp"

#include <memory>
#include <string>
#include <vector>

namespace loamwick
{
	/// The process-wide registry from archive type name to factory.
	class ArchiveLoader
	{
	public:
		/// The process's loader, with the factories "dir" and "zip" once the library is
		/// initialised.
		static ArchiveLoader &get();

		/// Logs "Using '<type name>'." in the library category.
		void add_factory(const std::shared_ptr<AbstractArchiveFactory> &factory);
		/// The first factory of that exact (case-sensitive) name; invalid_parameter if none.
		const std::shared_ptr<AbstractArchiveFactory> &get_archive_factory(
			const std::wstring &type_name) const;
		/// Every registered factory, in the order of registration.
		const std::vector<std::shared_ptr<AbstractArchiveFactory>> &get_factories() const noexcept
		{
			return factories;
		}

		ArchiveLoader(const ArchiveLoader &) = delete;
		ArchiveLoader &operator=(const ArchiveLoader &) = delete;

	private:
		ArchiveLoader() = default;

		std::vector<std::shared_ptr<AbstractArchiveFactory>> factories;
	};

	/// Registers the "dir" factory, then the "zip" factory: the archive part of the library's
	/// one-time initialisation. Not guarded: call it once per process.
	void register_archive_factories();
}
