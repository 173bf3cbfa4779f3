/*
 * Walks a resource list file, turns recognised elements into resources and keeps them in one
 * container indexed by order, name and id. load_resources drives the walk and gives each element
 * to load_element, whose result says whether the reader could move on. The derived class creates
 * the resource, and add_resource numbers it and refuses a name already taken. Lookups and
 * deletions go through the name or id index.
 */
#include "loamwick/resource/resource_manager.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/fs/xml_file.hpp"
#include "loamwick/resource/resource_context.hpp"

namespace loamwick
{
	ResourceManager::ResourceManager(ResourceContext &owner) : owner(owner)
	{
	}

	ResourceManager::~ResourceManager() = default;

	void ResourceManager::load_resources(const std::wstring &file_name)
	{
		XmlFile reader(owner.get_file_system(), file_name);
		reader.read_element_start(get_list_name());
		// A self-closed list has no separate end element, so both the walk and the closing check
		// are left out.
		if (reader.is_empty_element())
		{
			return;
		}
		bool advanced = reader.read();
		while (advanced)
		{
			if (reader.is_element())
			{
				advanced = load_element(reader);
			}
			else if (is_ignorable(reader))
			{
				// A comment would otherwise end the walk and drop every resource after it.
				advanced = reader.read();
			}
			else
			{
				// Leaves advanced true, so the node is not taken for a cut document;
				// check_element_end then decides whether it is the list's end.
				break;
			}
		}
		// A broken or cut document ends the walk before the list's end.
		if (!advanced)
		{
			throw io_error(format_message(L"Resource list '%1%' ends before its element '%2%' is "
										  L"closed, at line %3% column %4%.",
							   reader.get_source_name(), get_list_name(), reader.get_line(),
							   reader.get_column()));
		}
		reader.check_element_end();
	}

	bool ResourceManager::load_element(XmlReader &reader)
	{
		const std::wstring name = reader.get_name();
		if (!is_resource_element(name))
		{
			log_warning(LogCategoryType::resource, format_message(L"Unkown resource '%1%'.", name));
			// Moves past the whole unknown element, so the resources after it are still
			// registered.
			return reader.skip_element();
		}
		const auto resource = load_resource(reader);
		log_info(LogCategoryType::resource,
			format_message(L"Loading resource '%1%' of type '%2%'.", resource->get_name(),
				resource->get_type_name()));
		// The result is not used: a repeated name keeps the first resource and the walk goes on.
		add_resource(resource);
		return reader.read();
	}

	bool ResourceManager::is_ignorable(const XmlReader &reader)
	{
		// Blank text survives the parser only as the sole content of an element.
		return reader.is_comment() || reader.is_whitespace();
	}

	void ResourceManager::clear()
	{
		resources.clear();
	}

	bool ResourceManager::add_resource(const ResourcePtr &resource)
	{
		// Every registration takes a number, so that ids follow the list file; a refused resource
		// keeps its own id, because it may be the very one indexed here under that id.
		const std::uint32_t id = next_id++;
		// For the names a, b, a, c in a new manager, the stored ids are 1, 2 and 4; the refused
		// duplicate uses up 3.
		if (has_resource(resource->get_name()))
		{
			return false;
		}
		// Must precede the insertion, because the id index hashes get_id() at that moment.
		// Changing the id of a stored resource would break its lookup.
		resource->id = id;
		return resources.push_back(resource).second;
	}

	ResourceManager::ResourcePtr ResourceManager::get_resource(const std::wstring &name) const
	{
		const auto &by_name = resources.get<ByName>();
		const auto found = by_name.find(name);
		if (found == by_name.end())
		{
			throw item_not_found(
				format_message(L"Can`t find resource '%1%' in '%2%'.", name, get_list_name()));
		}
		return *found;
	}

	ResourceManager::ResourcePtr ResourceManager::get_resource(std::uint32_t id) const
	{
		const auto &by_id = resources.get<ById>();
		const auto found = by_id.find(id);
		if (found == by_id.end())
		{
			throw item_not_found(
				format_message(L"Can`t find resource '%1%' in '%2%'.", id, get_list_name()));
		}
		return *found;
	}

	bool ResourceManager::has_resource(const std::wstring &name) const
	{
		return resources.get<ByName>().count(name) != 0;
	}

	void ResourceManager::delete_resource(const std::wstring &name)
	{
		auto &by_name = resources.get<ByName>();
		const auto found = by_name.find(name);
		if (found == by_name.end())
		{
			throw item_not_found(format_message(L"Can`t find resource '%1%' in '%2%' for deleting.",
									 name, get_list_name()));
		}
		// Erasing through one index removes the entry from all three; the resource itself lives on
		// while others hold it.
		by_name.erase(found);
	}

	void ResourceManager::delete_resource(std::uint32_t id)
	{
		auto &by_id = resources.get<ById>();
		const auto found = by_id.find(id);
		if (found == by_id.end())
		{
			throw item_not_found(format_message(L"Can`t find resource '%1%' in '%2%' for deleting.",
									 id, get_list_name()));
		}
		by_id.erase(found);
	}

	void ResourceManager::get_used_resources(std::vector<ResourcePtr> &list, long count) const
	{
		for (const auto &resource : resources)
		{
			// The added 1 stands for the container's own reference. With a count of 0, a resource
			// held only here has a use count of 1 and is left out, while one outside holder makes
			// it 2 and lists it. The copies in the list count as holders too, so keeping it alive
			// affects a later call.
			if (resource.use_count() > count + 1)
			{
				list.push_back(resource);
			}
		}
	}

	std::vector<ResourceManager::ResourcePtr> ResourceManager::get_resources() const
	{
		return {resources.begin(), resources.end()};
	}
}
