/*
 * Writes an XML document to a file through libxml2's text writer. The constructor opens the file
 * and writes the declaration, the element methods add to it in call order, and the destructor ends
 * the document and frees the writer, which flushes and closes the output. Names and text arrive
 * wide and are converted to UTF-8 for each call.
 */
#include "loamwick/core/xml_writer.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"

#include <libxml/xmlwriter.h>

namespace loamwick
{
	namespace
	{
		// Borrows the string's buffer, so the pointer is valid only while text lives. A temporary
		// passed by the calls below lasts until the end of the full expression, which covers the
		// libxml2 call.
		const xmlChar *to_xml(const std::string &text)
		{
			return reinterpret_cast<const xmlChar *>(text.c_str());
		}
	}

	XmlWriter::XmlWriter(const std::wstring &file_name)
	{
		const std::string name = wstring_to_utf8(file_name);
		writer = xmlNewTextWriterFilename(name.c_str(), 0);
		if (writer == nullptr)
		{
			// Writing nothing while the caller believes the description saved would lose it.
			throw io_error(format_message(L"Can`t open file '%1%'.", file_name));
		}
		xmlTextWriterSetIndent(writer, 1);
		xmlTextWriterSetIndentString(writer, reinterpret_cast<const xmlChar *>("\t"));
		xmlTextWriterStartDocument(writer, nullptr, "utf-8", nullptr);
	}

	XmlWriter::~XmlWriter()
	{
		xmlTextWriterEndDocument(writer);
		xmlFreeTextWriter(writer);
	}

	void XmlWriter::start_element(const std::wstring &name)
	{
		xmlTextWriterStartElement(writer, to_xml(wstring_to_utf8(name)));
	}

	void XmlWriter::end_element()
	{
		xmlTextWriterEndElement(writer);
	}

	void XmlWriter::write_element(const std::wstring &name, const std::wstring &text)
	{
		xmlTextWriterWriteElement(writer, to_xml(wstring_to_utf8(name)),
			to_xml(wstring_to_utf8(text)));
	}
}
