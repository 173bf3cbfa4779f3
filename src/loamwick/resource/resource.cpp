/*
 * Wraps a resource's XML in an element named after its type and leaves the contents to the derived
 * class.
 */
#include "loamwick/resource/resource.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"

namespace loamwick
{
	Resource::Resource(const std::wstring &name, ResourceContext *owner) : owner(owner), name(name)
	{
	}

	void Resource::load_xml(XmlReader &reader)
	{
		const std::wstring type_name = get_type_name();
		// ResourceManager::load_element passes on a reader that already stands on the start, which
		// must then not be read again.
		if (!reader.is_element() || reader.get_name() != type_name)
		{
			reader.read_element_start(type_name);
		}
		do_load_from_xml(reader);
		reader.read_element_end();
	}

	void Resource::save_xml(XmlWriter &writer) const
	{
		writer.start_element(get_type_name());
		do_save_to_xml(writer);
		writer.end_element();
	}

	void Resource::pre_load()
	{
		// Replaces the base check so that the message can also give the name.
		if (!is_reloadable())
		{
			throw internal_error(format_message(L"Can`t load %1% '%2%: %3%', because resource is "
												L"not reloadable.",
									 get_type_name(), name, get_id()));
		}
	}
}
