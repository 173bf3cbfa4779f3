#pragma once

#include "change_set.hpp"
#include "xml_document.hpp"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace loamwick::tool
{
	/// The five resource lists in the order config.xml names them.
	inline const std::array<std::string, 5> list_elements = {
		"meshs", "textures", "materials", "shaders", "frame-buffers"};

	/// One config.xml of a world, as far as the tool needs to find the world's files.
	struct WorldConfig
	{
		/// The working directory the viewer starts in.
		std::filesystem::path folder;
		/// (type, absolute path), in the order listed: the last is searched first.
		std::vector<std::pair<std::string, std::filesystem::path>> archives;
		/// List element ("meshs", ...) → the list file's name in the file system.
		std::map<std::string, std::string> lists;
	};

	/// The configurations of a world: its config.xml when it has one, else one per folder
	/// directly below it (low/, medium/, high/ as new-world writes them), in quality order.
	std::vector<WorldConfig> find_configs(const std::filesystem::path &world);
	/// Reads the archives and the list names; fails on a broken document.
	WorldConfig read_config(const std::filesystem::path &config_file);

	/// The world's resource lists as the importers edit them: every list file of the directory
	/// archive the configurations share, read once, changed in memory and written back through
	/// the change set.
	class WorldData
	{
	public:
		/// Fails unless every configuration names the same data directory (the last `dir`
		/// archive) and list files, and those lie in it.
		explicit WorldData(const std::filesystem::path &world);

		const std::filesystem::path &get_directory() const { return directory; }
		ChangeSet &files() { return changes; }

		std::vector<std::string> names(const std::string &list) const;
		bool has(const std::string &list, const std::string &name) const;
		/// A child element's text of a resource, such as a mesh's "file_name".
		std::optional<std::string> field(const std::string &list, const std::string &name,
			const std::string &element) const;
		/// Removes every resource whose name passes, with the comment right before it.
		void remove_if(const std::string &list, const std::function<bool(const std::string &)> &test);
		/// Adds the resources of a list document of the same kind, each after a comment; a
		/// resource of a name the list holds replaces it in place.
		void add(const std::string &list, const std::string &document, const std::string &comment);

		/// Writes the changed lists into the change set and commits it.
		void commit();

	private:
		XmlDocument &list(const std::string &list);
		const XmlDocument &list(const std::string &list) const;

		std::filesystem::path directory;
		ChangeSet changes;
		std::map<std::string, std::string> list_files;
		std::map<std::string, std::unique_ptr<XmlDocument>> lists;
		std::map<std::string, bool> changed;
	};

	/// The name element's text of a resource element.
	std::string resource_name(XmlDocument::Node resource);
}

namespace loamwick::tool
{
	/// A resource list document with a comment first that says what the list is, and one
	/// before each resource named in `comments`.
	std::string annotate_list(const std::string &document, const std::string &header,
		const std::map<std::string, std::string> &comments);
}
