#include "loamwick/core/xml_reader.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/file_system.hpp"

#include <libxml/xmlreader.h>

#include <mutex>

namespace loamwick
{
	struct XmlParserReport
	{
		/// The first external entity or DTD the document asked for.
		std::wstring refused_resource;
		/// The first error libxml2 reported.
		int error_code = 0;
		std::wstring error_message;
		int error_line = 0;
		int error_column = 0;
	};

	namespace
	{
		// Entity substitution is on, so libxml2 would read whatever SYSTEM entity a document
		// names (a local file, a URL). Documents come with downloaded worlds: refuse them all.
		thread_local XmlParserReport *active_report = nullptr;

		class ActiveReport
		{
		public:
			explicit ActiveReport(XmlParserReport *report) : previous(active_report)
			{
				active_report = report;
			}
			~ActiveReport() { active_report = previous; }

			ActiveReport(const ActiveReport &) = delete;
			ActiveReport &operator=(const ActiveReport &) = delete;

		private:
			XmlParserReport *previous;
		};

		xmlParserInputPtr refuse_external_entity(const char *url, const char *, xmlParserCtxtPtr)
		{
			if (active_report != nullptr && active_report->refused_resource.empty())
			{
				active_report->refused_resource =
					utf8_to_wstring(std::string(url == nullptr ? "" : url));
			}
			return nullptr;
		}

		void record_error(void *user_data, xmlErrorPtr error)
		{
			auto *report = static_cast<XmlParserReport *>(user_data);
			if (error == nullptr || error->level < XML_ERR_ERROR || report->error_code != 0)
			{
				return;
			}
			report->error_code = error->code;
			std::string message = error->message == nullptr ? "" : error->message;
			while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
			{
				message.pop_back();
			}
			report->error_message = utf8_to_wstring(message);
			report->error_line = error->line;
			report->error_column = error->int2;
		}

		void install_entity_loader()
		{
			static std::once_flag once;
			std::call_once(once, [] { xmlSetExternalEntityLoader(refuse_external_entity); });
		}

		// Substitute entities (2) and drop blank text nodes (256); never use the network.
		constexpr int parser_options = XML_PARSE_NOENT | XML_PARSE_NOBLANKS | XML_PARSE_NONET;

		constexpr int node_element = XML_READER_TYPE_ELEMENT;
		constexpr int node_text = XML_READER_TYPE_TEXT;
		constexpr int node_element_end = XML_READER_TYPE_END_ELEMENT;

		std::wstring to_wstring(const xmlChar *text)
		{
			return text == nullptr ? std::wstring()
								   : utf8_to_wstring(reinterpret_cast<const char *>(text));
		}
	}

	XmlReader::XmlReader(DataSource &source) : report(std::make_unique<XmlParserReport>())
	{
		open(source);
	}

	XmlReader::XmlReader(const std::shared_ptr<DataSource> &source)
		: XmlReader(*source)
	{
	}

	XmlReader::XmlReader(FileSystem &file_system, const std::wstring &name)
		: XmlReader(file_system.get_data_source(name))
	{
	}

	XmlReader::~XmlReader()
	{
		if (reader != nullptr)
		{
			xmlFreeTextReader(reader);
		}
	}

	void XmlReader::open(DataSource &source)
	{
		source_name = source.get_full_name();
		source.set_position(0);
		buffer.resize(source.get_size());
		if (!buffer.empty())
		{
			source.read(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
		}
		install_entity_loader();
		ActiveReport active(report.get());
		reader = xmlReaderForMemory(buffer.data(), static_cast<int>(buffer.size()), nullptr,
			nullptr, parser_options);
		if (reader != nullptr)
		{
			xmlTextReaderSetStructuredErrorHandler(reader, record_error, report.get());
		}
	}

	bool XmlReader::read()
	{
		if (reader == nullptr)
		{
			return false;
		}
		int result = 0;
		{
			ActiveReport active(report.get());
			result = xmlTextReaderRead(reader);
			// The document type only carries entity declarations; no caller ever expects it.
			while (result == 1 && xmlTextReaderNodeType(reader) == XML_READER_TYPE_DOCUMENT_TYPE)
			{
				result = xmlTextReaderRead(reader);
			}
		}
		throw_refused_document(result);
		return result == 1;
	}

	bool XmlReader::skip_element()
	{
		if (reader == nullptr)
		{
			return false;
		}
		int result = 0;
		{
			ActiveReport active(report.get());
			result = xmlTextReaderNext(reader);
		}
		throw_refused_document(result);
		return result == 1;
	}

	void XmlReader::throw_refused_document(int result) const
	{
		if (!report->refused_resource.empty())
		{
			throw io_error(format_message(L"Can`t load the external entity '%1%' named in '%2%' at "
										  L"line %3% column %4%: external entities and DTDs "
										  L"are not allowed.",
							   report->refused_resource, source_name, get_line(), get_column()),
				__FILE__, "loamwick::XmlReader::read", __LINE__);
		}
		if (result == -1 && report->error_code == XML_ERR_ENTITY_LOOP)
		{
			throw io_error(format_message(L"Can`t read '%1%', because its entities expand beyond "
										  L"the parser's limits at line %2% column %3%: %4%.",
							   source_name, report->error_line, report->error_column,
							   report->error_message),
				__FILE__, "loamwick::XmlReader::read", __LINE__);
		}
	}

	int XmlReader::node_type() const
	{
		return reader == nullptr ? 0 : xmlTextReaderNodeType(reader);
	}

	bool XmlReader::is_element() const
	{
		return node_type() == node_element;
	}

	bool XmlReader::is_empty_element() const
	{
		return reader != nullptr && xmlTextReaderIsEmptyElement(reader) == 1;
	}

	bool XmlReader::is_text() const
	{
		return node_type() == node_text;
	}

	bool XmlReader::is_element_end() const
	{
		return node_type() == node_element_end;
	}

	bool XmlReader::is_comment() const
	{
		return node_type() == XML_READER_TYPE_COMMENT;
	}

	bool XmlReader::is_whitespace() const
	{
		const int type = node_type();
		return type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
	}

	std::wstring XmlReader::get_name() const
	{
		return reader == nullptr ? std::wstring() : to_wstring(xmlTextReaderConstName(reader));
	}

	std::wstring XmlReader::get_value() const
	{
		return reader == nullptr ? std::wstring() : to_wstring(xmlTextReaderConstValue(reader));
	}

	int XmlReader::get_line() const
	{
		return reader == nullptr ? 0 : xmlTextReaderGetParserLineNumber(reader);
	}

	int XmlReader::get_column() const
	{
		return reader == nullptr ? 0 : xmlTextReaderGetParserColumnNumber(reader);
	}

	void XmlReader::throw_found(const wchar_t *format, const char *function, int line) const
	{
		throw io_error(format_message(format, get_name(), get_line(), get_column()), __FILE__,
			function, line);
	}

	void XmlReader::throw_found(const wchar_t *format, const std::wstring &expected,
		const char *function, int line) const
	{
		throw io_error(format_message(format, expected, get_name(), get_line(), get_column()),
			__FILE__, function, line);
	}

	void XmlReader::read_element_start(const std::wstring &name)
	{
		read();
		if (!is_element())
		{
			throw_found(L"Expected element node '%1%', but found %2% at line %3% colum %4%.", name,
				"loamwick::XmlReader::read_element_start", __LINE__);
		}
		if (get_name() != name)
		{
			throw_found(L"Expected element node '%1%', but found node '%2%' at line %3% colum %4%.",
				name, "loamwick::XmlReader::read_element_start", __LINE__);
		}
	}

	void XmlReader::read_element_start()
	{
		read();
		if (!is_element())
		{
			throw_found(L"Expected an element node, but found node '%1%' at line %2% colum %3%.",
				"loamwick::XmlReader::read_element_start", __LINE__);
		}
	}

	void XmlReader::read_text()
	{
		read();
		if (!is_text())
		{
			throw_found(L"Expected a text node, but found node '%1%' at line %2% colum %3%.",
				"loamwick::XmlReader::read_text", __LINE__);
		}
	}

	void XmlReader::read_element_end()
	{
		read();
		check_element_end();
	}

	void XmlReader::check_element_end() const
	{
		if (!is_element_end())
		{
			throw_found(
				L"Expected an element end node, but found node '%1%' at line %2% colum %3%.",
				"loamwick::XmlReader::check_element_end", __LINE__);
		}
	}

	void XmlReader::check_node_name(const std::wstring &name) const
	{
		if (get_name() != name)
		{
			throw_found(L"Expected element node '%1%', but found node '%2%' at line %3% colum %4%.",
				name, "loamwick::XmlReader::check_node_name", __LINE__);
		}
	}

	std::wstring XmlReader::read_element_text()
	{
		read_text();
		std::wstring text = get_value();
		read_element_end();
		return text;
	}

	Vec4 XmlReader::read_values(const std::wstring &name)
	{
		read_element_start(name);
		const std::wstring text = read_element_text();

		// Every single space ends a token: two in a row make an empty one, a trailing one none.
		std::vector<std::wstring> tokens;
		std::wstring token;
		for (const wchar_t c : text)
		{
			if (c == L' ')
			{
				tokens.push_back(token);
				token.clear();
			}
			else
			{
				token += c;
			}
		}
		if (!token.empty())
		{
			tokens.push_back(token);
		}
		if (tokens.size() != 4)
		{
			throw item_not_found(format_message(L"Expected %1% elements for '%2%', but found %3% "
												L"elements",
									 4, name, tokens.size()),
				__FILE__, "loamwick::XmlReader::read_values", __LINE__);
		}
		return Vec4(get_value_from_str<float>(tokens[0]), get_value_from_str<float>(tokens[1]),
			get_value_from_str<float>(tokens[2]), get_value_from_str<float>(tokens[3]));
	}
}
