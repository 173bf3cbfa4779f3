/*
 * Lets tests look at a world folder in two ways. read_tree and changed_files work on plain names
 * and bytes, which shows whether a command touched anything. The other readers take the world
 * apart: maps and meshes go through the engine's loaders by way of open_data, and the resource
 * lists are parsed with libxml2 in each_resource, which calls back once per entry. Names given to
 * the readers are relative to the world's data folder.
 */
#include "world_support.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/mesh/q3d_loader.hpp"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace loamwick::test
{
	FileTree read_tree(const std::filesystem::path &root)
	{
		FileTree tree;
		for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
		{
			if (entry.is_regular_file())
			{
				tree[entry.path().lexically_relative(root).generic_string()] = read_file(entry.path());
			}
			else if (entry.is_directory())
			{
				// The trailing slash keeps a folder apart from a file of the same name, and makes
				// an empty folder visible to changed_files.
				tree[entry.path().lexically_relative(root).generic_string() + "/"] = "";
			}
		}
		return tree;
	}

	// Names that were altered or removed come first, then the new ones. The second loop takes only
	// names absent from before, so no name is listed twice.
	std::vector<std::string> changed_files(const FileTree &before, const FileTree &after)
	{
		std::vector<std::string> changed;
		for (const auto &[name, bytes] : before)
		{
			const auto found = after.find(name);
			if (found == after.end() || found->second != bytes)
			{
				changed.push_back(name);
			}
		}
		for (const auto &[name, bytes] : after)
		{
			if (before.count(name) == 0)
			{
				changed.push_back(name);
			}
		}
		return changed;
	}

	std::filesystem::path make_new_world(const ScopedDir &dir, const std::string &name)
	{
		const ToolRun run = run_tool(dir, "new-world " + quoted(dir.path() / name));
		// ASSERT_EQ would need a function returning void, so a failed run is recorded and the path
		// is returned all the same.
		EXPECT_EQ(run.exit_code, 0) << run.err;
		return dir.path() / name;
	}

	namespace
	{
		std::shared_ptr<DataSource> open_data(const std::filesystem::path &world, const std::string &name)
		{
			return std::make_shared<FileSource>(utf8_to_wstring(name), utf8_to_wstring((world / "data").string()));
		}

		struct DocumentDeleter
		{
			void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
		};

		std::string text_of(xmlNode *node)
		{
			// libxml2 hands over a copy that the caller must free, so the text is moved into a
			// string first.
			xmlChar *text = xmlNodeGetContent(node);
			std::string result = text == nullptr ? "" : reinterpret_cast<const char *>(text);
			xmlFree(text);
			return result;
		}

		xmlNode *child(xmlNode *node, const std::string &name)
		{
			for (xmlNode *c = node->children; c != nullptr; c = c->next)
			{
				if (c->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char *>(c->name))
				{
					return c;
				}
			}
			return nullptr;
		}

		// Visits the element children of the root in document order. When the text does not parse,
		// the assertion fails the test and leaves this function before any visit, so callers then
		// return an empty result.
		template <typename Visit>
		void each_resource(const std::filesystem::path &world, const std::string &list, Visit visit)
		{
			const std::string text = read_file(world / "data" / list);
			std::unique_ptr<xmlDoc, DocumentDeleter> doc(
				xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET));
			ASSERT_TRUE(doc) << list << " is no XML document";
			for (xmlNode *c = xmlDocGetRootElement(doc.get())->children; c != nullptr; c = c->next)
			{
				// Skips the comments and the white space between the entries.
				if (c->type == XML_ELEMENT_NODE)
				{
					xmlNode *name = child(c, "name");
					// An entry without a name is still visited, with an empty string, so that
					// counts of entries stay right.
					visit(name == nullptr ? std::string() : text_of(name), c);
				}
			}
		}
	}

	WorldMap read_world_map(const std::filesystem::path &world)
	{
		return read_map(open_data(world, "maps/startmap.gvx"));
	}

	WorldMap read_map(const std::shared_ptr<DataSource> &source)
	{
		MapLoader loader(source);
		WorldMap map;
		// The header comes first: it tells the loader where to read and gives the counts that
		// bound the two loops.
		map.header = loader.read_header();
		map.tiles = loader.read_tile_map(map.header);
		for (std::uint32_t i = 0; i < map.header.object_count; ++i)
		{
			map.objects.push_back(loader.read_object(map.header, i));
		}
		for (std::uint32_t i = 0; i < map.header.light_count; ++i)
		{
			map.lights.push_back(loader.read_light(map.header, i));
		}
		return map;
	}

	WorldMesh read_world_mesh(const std::filesystem::path &world, const std::string &name)
	{
		WorldMesh mesh;
		Q3dLoader loader(open_data(world, name));
		loader.load(mesh.tool, mesh.indices, mesh.sub_meshes);
		const std::string bytes = read_file(world / "data" / name);
		// Byte 24 is added to 36 to find the options byte: with 40 there, byte 76 is read. The
		// cast to unsigned char keeps values above 127 from turning negative, and at() throws when
		// the file is too short.
		const auto header = static_cast<unsigned char>(bytes.at(24));
		mesh.vertex_options = static_cast<std::uint8_t>(bytes.at(header + 36u));
		return mesh;
	}

	std::vector<std::string> resource_names(const std::filesystem::path &world, const std::string &list)
	{
		std::vector<std::string> names;
		each_resource(world, list, [&](const std::string &name, xmlNode *) { names.push_back(name); });
		return names;
	}

	// The text of the first element of that kind found below the named entry, at whatever depth;
	// empty when the entry or the element is missing. Once some text is found, later entries of
	// the same name change nothing.
	std::string resource_field(const std::filesystem::path &world, const std::string &list,
		const std::string &name, const std::string &element)
	{
		std::string found;
		each_resource(world, list, [&](const std::string &resource, xmlNode *node) {
			if (resource != name)
			{
				return;
			}
			// Depth first: a member's texture lies inside its quality element.
			std::vector<xmlNode *> stack = {node};
			while (!stack.empty() && found.empty())
			{
				xmlNode *n = stack.back();
				stack.pop_back();
				// All children of a node are compared before the search goes deeper, so a direct
				// child wins over one nested inside a sibling. Of the nodes put aside, the last
				// one is opened first.
				for (xmlNode *c = n->children; c != nullptr; c = c->next)
				{
					if (c->type != XML_ELEMENT_NODE)
					{
						continue;
					}
					if (element == reinterpret_cast<const char *>(c->name))
					{
						found = text_of(c);
						return;
					}
					stack.push_back(c);
				}
			}
		});
		return found;
	}

	bool contains(const std::string &text, const std::string &part)
	{
		return text.find(part) != std::string::npos;
	}
}
