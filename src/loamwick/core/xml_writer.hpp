#pragma once

#include <sstream>
#include <string>

struct _xmlTextWriter;

namespace loamwick
{
	/// Writes XML in the shape `XmlReader` reads: UTF-8, one tab per level. Reports no errors.
	class XmlWriter
	{
	public:
		/// Writes an indented UTF-8 document into the file, which is created or truncated.
		explicit XmlWriter(const std::wstring &file_name);
		/// Closes every open element and ends the document.
		~XmlWriter();

		XmlWriter(const XmlWriter &) = delete;
		XmlWriter &operator=(const XmlWriter &) = delete;

		/// Opens an element of this name.
		void start_element(const std::wstring &name);
		/// Closes the innermost open element.
		void end_element();
		/// An element of this name that holds only the text.
		void write_element(const std::wstring &name, const std::wstring &text);

		/// Default wide stream format: booleans as 1 and 0, six significant digits for floats,
		/// enumerations by name.
		template <typename T>
		void write_value(const std::wstring &name, const T &value)
		{
			std::wostringstream stream;
			stream << value;
			write_element(name, stream.str());
		}

	private:
		_xmlTextWriter *writer = nullptr;
	};
}
