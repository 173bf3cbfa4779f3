/*
 * Loads a world's config.xml files and the resource lists they name, lets callers query and edit
 * those lists in memory, and writes the edited ones back. The WorldData constructor finds the
 * configurations, insists that they agree on one data directory and one set of lists, and parses
 * each list into `lists`. remove_if and add edit these trees and mark the list in `changed`.
 * Nothing is handed over for writing until commit, which passes the marked lists to `changes`.
 * annotate_list stands apart and adds comments to the text of a new list.
 */
#include "world.hpp"

#include "world_names.hpp"

#include <libxml/tree.h>

#include <algorithm>
#include <stdexcept>

namespace loamwick::tool
{
	namespace
	{
		// The ranks are low 0, medium 1 and high 2; any other folder gets 3 and so sorts after
		// them.
		int quality_rank(const std::string &folder)
		{
			static const std::array<std::string, 3> order = {"low", "medium", "high"};
			const auto found = std::find(order.begin(), order.end(), folder);
			return static_cast<int>(found - order.begin());
		}

		// Text in XML elements often carries the line breaks and indentation around it, which
		// would spoil comparisons of names and paths. Text of white space alone becomes empty.
		std::string trimmed(const std::string &text)
		{
			const auto first = text.find_first_not_of(" \t\r\n");
			if (first == std::string::npos)
			{
				return {};
			}
			return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
		}

		std::string display(const std::filesystem::path &path)
		{
			return path.string();
		}
	}

	namespace
	{
		// `before` has to be linked into a document, as the comment is created for that document
		// and is freed with it once linked.
		void insert_comment(XmlDocument::Node before, const std::string &text)
		{
			xmlAddPrevSibling(before, xmlNewDocComment(before->doc,
										  reinterpret_cast<const xmlChar *>((" " + comment_text(text) + " ").c_str())));
		}
	}

	// A resource without a <name> gives an empty string, the same as one whose name is blank.
	std::string resource_name(XmlDocument::Node resource)
	{
		const auto name = XmlDocument::first_child(resource, "name");
		return name == nullptr ? std::string() : trimmed(XmlDocument::content(name));
	}

	WorldConfig read_config(const std::filesystem::path &config_file)
	{
		const XmlDocument document(read_whole_file(config_file), display(config_file));
		WorldConfig config;
		config.folder = config_file.parent_path();
		const auto root = document.root();
		if (XmlDocument::node_name(root) != "config")
		{
			throw std::runtime_error("'" + display(config_file) + "' is not a config.xml: its root is '" +
				XmlDocument::node_name(root) + "'");
		}
		if (const auto archives = XmlDocument::first_child(root, "archives"))
		{
			for (const auto archive : XmlDocument::children(archives))
			{
				const std::filesystem::path path(trimmed(XmlDocument::content(archive)));
				// The element's name is kept as the kind of archive. Paths are relative to the
				// configuration's folder and are normalised, so that different folders can be
				// compared: "../data" seen from w/low and from w/high is w/data both times.
				config.archives.emplace_back(XmlDocument::node_name(archive),
					(config.folder / path).lexically_normal());
			}
		}
		if (const auto resources = XmlDocument::first_child(root, "resources"))
		{
			for (const auto list : XmlDocument::children(resources))
			{
				config.lists[XmlDocument::node_name(list)] = trimmed(XmlDocument::content(list));
			}
		}
		return config;
	}

	// A config.xml directly in the folder wins, and subfolders are then not searched. The result
	// is never empty, since finding none throws; callers rely on this when they take the first
	// element.
	std::vector<WorldConfig> find_configs(const std::filesystem::path &world)
	{
		std::error_code error;
		if (!std::filesystem::is_directory(world, error))
		{
			throw std::runtime_error("'" + display(world) + "' is not a folder");
		}
		std::vector<std::filesystem::path> files;
		if (std::filesystem::is_regular_file(world / "config.xml", error))
		{
			files.push_back(world / "config.xml");
		}
		else
		{
			for (const auto &entry : std::filesystem::directory_iterator(world))
			{
				if (entry.is_directory() && std::filesystem::is_regular_file(entry.path() / "config.xml", error))
				{
					files.push_back(entry.path() / "config.xml");
				}
			}
		}
		if (files.empty())
		{
			throw std::runtime_error("'" + display(world) +
				"' holds no config.xml, neither itself nor in a folder directly below it");
		}
		// A directory iterator has no fixed order, so sorting makes the first configuration the
		// same on every run. Folders go by rank and then by name: low, medium, high, then others
		// alphabetically.
		std::sort(files.begin(), files.end(), [](const auto &a, const auto &b) {
			const std::string fa = a.parent_path().filename().string();
			const std::string fb = b.parent_path().filename().string();
			return std::make_pair(quality_rank(fa), fa) < std::make_pair(quality_rank(fb), fb);
		});
		std::vector<WorldConfig> configs;
		for (const auto &file : files)
		{
			configs.push_back(read_config(file));
		}
		return configs;
	}

	namespace
	{
		// Searches from the back, so if there are several "dir" archives the last one is written
		// into.
		std::filesystem::path data_directory_of(const WorldConfig &config)
		{
			for (auto it = config.archives.rbegin(); it != config.archives.rend(); ++it)
			{
				if (it->first == "dir")
				{
					return it->second;
				}
			}
			throw std::runtime_error("'" + display(config.folder / "config.xml") +
				"' lists no directory archive to write into");
		}

		// All configurations have to agree, because the lists are later taken from the first one
		// alone and an edit must hold for the others as well.
		std::filesystem::path choose_directory(const std::filesystem::path &world)
		{
			const auto configs = find_configs(world);
			const auto directory = data_directory_of(configs[0]);
			for (const auto &config : configs)
			{
				if (data_directory_of(config) != directory || config.lists != configs[0].lists)
				{
					throw std::runtime_error("the configurations of '" + display(world) +
						"' do not share one data directory and one set of resource lists");
				}
			}
			return directory;
		}
	}

	// `changes` is built from `directory`, so `directory` has to be declared before it in the
	// class: members are initialised in order of declaration, not in the order written here.
	WorldData::WorldData(const std::filesystem::path &world)
		: directory(choose_directory(world)), changes(directory)
	{
		const auto config = find_configs(world)[0];
		for (const auto &element : list_elements)
		{
			const auto found = config.lists.find(element);
			if (found == config.lists.end() || found->second.empty())
			{
				throw std::runtime_error("'" + display(config.folder / "config.xml") +
					"' names no '" + element + "' list");
			}
			const auto path = directory / found->second;
			std::error_code error;
			if (!std::filesystem::is_regular_file(path, error))
			{
				throw std::runtime_error("the resource list '" + found->second +
					"' is not in the data directory '" + display(directory) + "'");
			}
			list_files[element] = found->second;
			lists[element] = std::make_unique<XmlDocument>(read_whole_file(path), display(path));
			// The root's name has to equal the element that named the file, which catches a
			// configuration with two lists swapped.
			if (XmlDocument::node_name(lists[element]->root()) != element)
			{
				throw std::runtime_error("the resource list '" + display(path) + "' is not a '" +
					element + "' list");
			}
		}
	}

	// An unknown name throws std::out_of_range instead of creating an empty list.
	XmlDocument &WorldData::list(const std::string &name)
	{
		return *lists.at(name);
	}

	const XmlDocument &WorldData::list(const std::string &name) const
	{
		return *lists.at(name);
	}

	std::vector<std::string> WorldData::names(const std::string &name) const
	{
		std::vector<std::string> result;
		for (const auto resource : XmlDocument::children(list(name).root()))
		{
			result.push_back(resource_name(resource));
		}
		return result;
	}

	bool WorldData::has(const std::string &name, const std::string &resource) const
	{
		const auto all = names(name);
		return std::find(all.begin(), all.end(), resource) != all.end();
	}

	// The first resource of that name decides. No value means that the resource or its element is
	// missing, whereas an element that is present but blank gives an empty string.
	std::optional<std::string> WorldData::field(const std::string &name, const std::string &resource,
		const std::string &element) const
	{
		for (const auto node : XmlDocument::children(list(name).root()))
		{
			if (resource_name(node) == resource)
			{
				const auto child = XmlDocument::first_child(node, element);
				if (child != nullptr)
				{
					return trimmed(XmlDocument::content(child));
				}
				return std::nullopt;
			}
		}
		return std::nullopt;
	}

	// `test` gets the resource's name and returns true for those to drop. The list is marked as
	// changed only if something was removed. A comment goes along only if it is the node directly
	// before the resource.
	void WorldData::remove_if(const std::string &name, const std::function<bool(const std::string &)> &test)
	{
		const auto root = list(name).root();
		for (const auto resource : XmlDocument::children(root))
		{
			if (!test(resource_name(resource)))
			{
				continue;
			}
			// A comment right before a resource tells what it is; the list's first node tells
			// what the list is.
			const auto before = resource->prev;
			if (before != nullptr && before->type == XML_COMMENT_NODE && before != root->children)
			{
				XmlDocument::unlink(before);
			}
			XmlDocument::unlink(resource);
			changed[name] = true;
		}
	}

	// An entry whose name is already in the list replaces the old one, and any comment beside it
	// stays as it was. `comment` is used for entries with new names only, and each of them gets
	// it. The search runs afresh for every entry, so it sees the edits made for earlier ones.
	void WorldData::add(const std::string &name, const std::string &document, const std::string &comment)
	{
		const XmlDocument added(document, "the new '" + name + "' entries");
		const auto root = list(name).root();
		for (const auto resource : XmlDocument::children(added.root()))
		{
			const std::string resource_text = resource_name(resource);
			XmlDocument::Node replaced = nullptr;
			for (const auto existing : XmlDocument::children(root))
			{
				if (resource_name(existing) == resource_text)
				{
					replaced = existing;
					break;
				}
			}
			// The old entry is passed to adopt and must therefore stay linked until that call is
			// done.
			const auto placed = XmlDocument::adopt(root, resource, replaced);
			if (replaced != nullptr)
			{
				XmlDocument::unlink(replaced);
			}
			else if (!comment.empty())
			{
				insert_comment(placed, comment);
			}
		}
		changed[name] = true;
	}

	void WorldData::commit()
	{
		for (const auto &[name, is_changed] : changed)
		{
			if (is_changed)
			{
				changes.write(list_files.at(name), list(name).text());
			}
		}
		changes.commit();
		// The marks are cleared last, so if writing throws, they remain and a further commit
		// passes the same lists on again.
		changed.clear();
	}

	// Names in `comments` that aren't in the list are ignored.
	std::string annotate_list(const std::string &document, const std::string &header,
		const std::map<std::string, std::string> &comments)
	{
		XmlDocument list(document, "a new resource list");
		const auto root = list.root();
		for (const auto resource : XmlDocument::children(root))
		{
			const auto found = comments.find(resource_name(resource));
			if (found != comments.end())
			{
				insert_comment(resource, found->second);
			}
		}
		const auto header_node = xmlNewDocComment(root->doc,
			reinterpret_cast<const xmlChar *>((" " + comment_text(header) + " ").c_str()));
		// The header goes before whatever is first, including a comment just inserted for the
		// first resource. As the list's first node it is the one comment that remove_if keeps. An
		// empty list has no node to put it before, so there it becomes the only child.
		if (root->children != nullptr)
		{
			xmlAddPrevSibling(root->children, header_node);
		}
		else
		{
			xmlAddChild(root, header_node);
		}
		return list.text();
	}
}
