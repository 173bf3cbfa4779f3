#pragma once

#include "loamwick/core/xml_reader.hpp"

#include <memory>
#include <string>

namespace loamwick
{
	class DataSource;
	class FileSystem;

	/// The XML reader over a whole data source: the document is read from the source's first
	/// byte and named in messages by the source's full name.
	class XmlFile : public XmlReader
	{
	public:
		/// Reads the whole source as an XML document.
		explicit XmlFile(DataSource &source);
		/// Reads the whole source as an XML document.
		explicit XmlFile(const std::shared_ptr<DataSource> &source);
		/// The named file from the file system's archives.
		XmlFile(FileSystem &file_system, const std::wstring &name);
	};
}
