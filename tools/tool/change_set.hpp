#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace loamwick::tool
{
	/// Changes to a folder tree made at the end, all at once: a command collects the files it
	/// writes and the files and folders it removes, and nothing on disk changes until `commit`.
	/// The commit writes every file into a staging folder inside the root first; only when all
	/// are written does it move the removed paths aside and rename the new files into place, so
	/// a command that fails leaves the tree as it was.
	class ChangeSet
	{
	public:
		explicit ChangeSet(std::filesystem::path root);
		~ChangeSet();
		ChangeSet(const ChangeSet &) = delete;
		ChangeSet &operator=(const ChangeSet &) = delete;

		/// Names are relative to the root, parts separated by "/".
		void write(const std::string &name, std::string bytes);
		/// A file or a whole folder; a later write below it brings the name back.
		void remove(const std::string &name);

		/// What the file holds once the changes are made: the pending bytes, else the file on
		/// disk, else nothing (also for a removed file).
		std::optional<std::string> read(const std::string &name) const;
		bool exists(const std::string &name) const;

		const std::map<std::string, std::string> &get_writes() const { return writes; }
		const std::filesystem::path &get_root() const { return root; }

		void commit();

	private:
		bool is_removed(const std::string &name) const;

		std::filesystem::path root;
		std::map<std::string, std::string> writes;
		std::set<std::string> removals;
	};

	/// Writes a whole new folder: every file into a sibling folder first, which is renamed to
	/// `folder` at the end. The folder must not exist, or be empty.
	void write_new_folder(const std::filesystem::path &folder,
		const std::map<std::string, std::string> &files);

	/// The whole file; fails with a message naming it.
	std::string read_whole_file(const std::filesystem::path &path);
}
