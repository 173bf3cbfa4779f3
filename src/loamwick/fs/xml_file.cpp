/*
 * Reads a source into a character vector and hands it to XmlReader with the source's name. The
 * constructors delegate from name to shared source to reference; the base gets just the bytes and
 * the name, so the source is needed no longer than construction.
 */
#include "loamwick/fs/xml_file.hpp"

#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/file_system.hpp"

#include <vector>

namespace loamwick
{
	namespace
	{
		std::vector<char> whole_document(DataSource &source)
		{
			source.set_position(0);
			std::vector<char> document(source.get_size());
			if (!document.empty())
			{
				source.read(document.data(), static_cast<std::uint32_t>(document.size()));
			}
			return document;
		}
	}

	XmlFile::XmlFile(DataSource &source) : XmlReader(whole_document(source), source.get_full_name())
	{
	}

	XmlFile::XmlFile(const std::shared_ptr<DataSource> &source) : XmlFile(*source)
	{
	}

	XmlFile::XmlFile(FileSystem &file_system, const std::wstring &name)
		: XmlFile(file_system.get_data_source(name))
	{
	}
}
