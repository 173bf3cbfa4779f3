/*
 * Collects file writes and removals for a folder tree and applies them together through a staging
 * folder. Lookups consult the pending changes before the disk, so a caller sees the tree as it
 * will be. write and remove act in call order: a removal drops the earlier writes at or below its
 * name, while a write made afterwards stands beside the removal and wins. write_new_folder uses
 * the same staging idea for a folder made from scratch.
 */
#include "change_set.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace loamwick::tool
{
	namespace
	{
		// The process id keeps the staging folders of commands running at the same time apart.
		std::string process_tag()
		{
			return std::to_string(static_cast<long>(::getpid()));
		}

		void write_file(const std::filesystem::path &path, const std::string &bytes)
		{
			std::filesystem::create_directories(path.parent_path());
			std::ofstream out(path, std::ios::binary | std::ios::trunc);
			out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
			// Closing flushes the buffer, so the check after it also sees errors that appear only
			// then.
			out.close();
			if (!out)
			{
				throw std::runtime_error("cannot write '" + path.string() + "'");
			}
		}

		// The slash test keeps neighbours apart: "maps/a" lies below "maps", "maps2/a" doesn't.
		bool lies_below(const std::string &name, const std::string &folder)
		{
			return name == folder || (name.size() > folder.size() && name.starts_with(folder) &&
										 name[folder.size()] == '/');
		}

		// Joining an absolute path to the root would discard the root, and ".." could climb out of
		// it. Only a whole part counts, so "a..b" is accepted.
		void check_name(const std::string &name)
		{
			const std::filesystem::path path(name);
			if (name.empty() || path.is_absolute())
			{
				throw std::logic_error("not a name inside the world: '" + name + "'");
			}
			for (const auto &part : path)
			{
				if (part == "..")
				{
					throw std::logic_error("not a name inside the world: '" + name + "'");
				}
			}
		}
	}

	ChangeSet::ChangeSet(std::filesystem::path root) : root(std::move(root)) {}

	ChangeSet::~ChangeSet() = default;

	void ChangeSet::write(const std::string &name, std::string bytes)
	{
		check_name(name);
		writes[name] = std::move(bytes);
	}

	void ChangeSet::remove(const std::string &name)
	{
		check_name(name);
		for (auto it = writes.begin(); it != writes.end();)
		{
			it = lies_below(it->first, name) ? writes.erase(it) : std::next(it);
		}
		// Recorded without looking at the disk; commit skips names that aren't there.
		removals.insert(name);
	}

	bool ChangeSet::is_removed(const std::string &name) const
	{
		// Each removal is tested, since a removed folder also covers the names below it.
		for (const auto &removed : removals)
		{
			if (lies_below(name, removed))
			{
				return true;
			}
		}
		return false;
	}

	std::optional<std::string> ChangeSet::read(const std::string &name) const
	{
		// Pending bytes come before the removal check, so a file written again after its removal
		// is found.
		const auto pending = writes.find(name);
		if (pending != writes.end())
		{
			return pending->second;
		}
		std::error_code error;
		if (is_removed(name) || !std::filesystem::is_regular_file(root / name, error))
		{
			return std::nullopt;
		}
		return read_whole_file(root / name);
	}

	bool ChangeSet::exists(const std::string &name) const
	{
		// Pending writes count by exact name only; on disk, folders count as well.
		if (writes.count(name) != 0)
		{
			return true;
		}
		std::error_code error;
		return !is_removed(name) && std::filesystem::exists(root / name, error);
	}

	void ChangeSet::commit()
	{
		// Staging inside the root normally keeps it on the same file system, which the renames
		// need.
		const std::filesystem::path staging = root / (".loamwick-staging-" + process_tag());
		const std::filesystem::path new_files = staging / "new";
		const std::filesystem::path old_files = staging / "old";
		try
		{
			for (const auto &[name, bytes] : writes)
			{
				write_file(new_files / name, bytes);
			}
			for (const auto &name : removals)
			{
				std::error_code error;
				// Looks at the link itself, so a symbolic link with a missing target is still
				// moved. The set is sorted, so a folder goes before names below it, and those are
				// then no longer found and are skipped.
				if (std::filesystem::exists(std::filesystem::symlink_status(root / name, error)))
				{
					std::filesystem::create_directories((old_files / name).parent_path());
					std::filesystem::rename(root / name, old_files / name);
				}
			}
			// Runs after the removals, so that a new file can take the place of a removed folder
			// or lie below it.
			for (const auto &[name, bytes] : writes)
			{
				std::filesystem::create_directories((root / name).parent_path());
				std::filesystem::rename(new_files / name, root / name);
			}
		}
		catch (...)
		{
			std::error_code ignored;
			std::filesystem::remove_all(new_files, ignored);
			std::filesystem::remove_all(staging, ignored);
			throw;
		}
		std::error_code ignored;
		std::filesystem::remove_all(staging, ignored);
		// Leaves the set empty for further changes; another commit right away does nothing.
		writes.clear();
		removals.clear();
	}

	void write_new_folder(const std::filesystem::path &folder,
		const std::map<std::string, std::string> &files)
	{
		std::error_code error;
		if (std::filesystem::exists(folder, error) && !std::filesystem::is_empty(folder, error))
		{
			throw std::runtime_error("'" + folder.string() + "' exists and is not empty");
		}
		const auto absolute = std::filesystem::absolute(folder).lexically_normal();
		// A trailing slash leaves no file name: "/a/out/" has to become "/a/out" before its parent
		// and name can be split for the staging folder.
		const auto target = absolute.has_filename() ? absolute : absolute.parent_path();
		const std::filesystem::path staging =
			target.parent_path() / ("." + target.filename().string() + ".new-" + process_tag());
		try
		{
			for (const auto &[name, bytes] : files)
			{
				write_file(staging / name, bytes);
			}
			// Clears away an empty folder; a missing one is no error.
			std::filesystem::remove(target, error);
			std::filesystem::rename(staging, target);
		}
		catch (...)
		{
			std::filesystem::remove_all(staging, error);
			throw;
		}
	}

	std::string read_whole_file(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		if (!in)
		{
			throw std::runtime_error("cannot read '" + path.string() + "'");
		}
		std::ostringstream bytes;
		bytes << in.rdbuf();
		// An empty file sets the fail bit of bytes, not of in, so only in is checked and an empty
		// string is returned.
		if (in.bad())
		{
			throw std::runtime_error("cannot read '" + path.string() + "'");
		}
		return bytes.str();
	}
}
