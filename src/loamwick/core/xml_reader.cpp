#include "loamwick/core/xml_reader.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlreader.h>

#include <mutex>
#include <string_view>
#include <utility>

namespace loamwick
{
	struct XmlParserReport
	{
		/// The error that stopped the parser: the first fatal one, else the first error.
		int level = 0;
		std::wstring message;
		int line = 0;
		int column = 0;
	};

	namespace
	{
		// No option makes libxml2 fetch anything outside the document; should one ever do so, the
		// fetch fails: documents come with downloaded worlds and may name any file or URL.
		xmlParserInputPtr refuse_external_entity(const char *, const char *, xmlParserCtxtPtr)
		{
			return nullptr;
		}

		void install_entity_loader()
		{
			static std::once_flag once;
			std::call_once(once, [] { xmlSetExternalEntityLoader(refuse_external_entity); });
		}

		void record_error(void *user_data, xmlErrorPtr error)
		{
			auto *report = static_cast<XmlParserReport *>(user_data);
			if (error == nullptr || error->level < XML_ERR_ERROR || report->level >= error->level)
			{
				return;
			}
			std::string message = error->message == nullptr ? "" : error->message;
			while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
			{
				message.pop_back();
			}
			report->level = error->level;
			report->message = utf8_to_wstring(message);
			report->line = error->line;
			report->column = error->int2;
		}

		void stop_at_entity_declaration(void *context, const xmlChar *name, int type,
			const xmlChar *, const xmlChar *, xmlChar *)
		{
			auto *parser = static_cast<xmlParserCtxtPtr>(context);
			const bool parameter =
				type == XML_INTERNAL_PARAMETER_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY;
			*static_cast<std::string *>(parser->_private) =
				std::string(parameter ? 1 : 0, '%').append(reinterpret_cast<const char *>(name));
			xmlStopParser(parser);
		}

		void stop_at_unparsed_entity_declaration(void *context, const xmlChar *name,
			const xmlChar *, const xmlChar *, const xmlChar *)
		{
			stop_at_entity_declaration(context, name, XML_EXTERNAL_GENERAL_UNPARSED_ENTITY,
				nullptr, nullptr, nullptr);
		}

		void stop_at_root(void *context, const xmlChar *, const xmlChar *, const xmlChar *, int,
			const xmlChar **, int, int, const xmlChar **)
		{
			xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
		}

		void ignore_error(void *, xmlErrorPtr)
		{
		}

		/// The first entity the document declares ("%name" for a parameter entity), empty when
		/// it declares none. Only the prolog is parsed, and parsing stops at the first
		/// declaration, before anything could be expanded: one short entity used a million times
		/// makes libxml2 append each copy to one growing text node for minutes, and a few nested
		/// parameter entities keep it busy inside the document type as long.
		std::string find_entity_declaration(const std::vector<char> &buffer)
		{
			if (buffer.empty())
			{
				return {};
			}
			xmlParserCtxtPtr parser =
				xmlCreateMemoryParserCtxt(buffer.data(), static_cast<int>(buffer.size()));
			if (parser == nullptr)
			{
				return {};
			}
			xmlCtxtUseOptions(parser, XML_PARSE_NONET);
			std::string entity;
			*parser->sax = xmlSAXHandler{};
			parser->sax->initialized = XML_SAX2_MAGIC;
			parser->sax->entityDecl = stop_at_entity_declaration;
			parser->sax->unparsedEntityDecl = stop_at_unparsed_entity_declaration;
			parser->sax->startElementNs = stop_at_root;
			parser->sax->serror = ignore_error;
			parser->_private = &entity;
			xmlParseDocument(parser);
			// libxml2 makes a document of its own to hold the declarations of SAX parsers.
			if (parser->myDoc != nullptr)
			{
				xmlFreeDoc(parser->myDoc);
			}
			xmlFreeParserCtxt(parser);
			return entity;
		}

		// Substitute entities (2) and drop blank text nodes (256); never use the network. Only
		// the predefined entities can occur: documents that declare others are refused.
		constexpr int parser_options = XML_PARSE_NOENT | XML_PARSE_NOBLANKS | XML_PARSE_NONET;

		constexpr int node_element = XML_READER_TYPE_ELEMENT;
		constexpr int node_text = XML_READER_TYPE_TEXT;
		constexpr int node_element_end = XML_READER_TYPE_END_ELEMENT;

		// libxml2 keeps node lines in 16 bits and gives this for any later line.
		constexpr long largest_node_line = 65535;

		std::wstring to_wstring(const xmlChar *text)
		{
			return text == nullptr ? std::wstring()
								   : utf8_to_wstring(reinterpret_cast<const char *>(text));
		}
	}

	XmlReader::XmlReader(std::vector<char> document, const std::wstring &source_name)
		: source_name(source_name), buffer(std::move(document)),
		  report(std::make_unique<XmlParserReport>())
	{
		open();
	}

	XmlReader::~XmlReader()
	{
		if (reader != nullptr)
		{
			xmlFreeTextReader(reader);
		}
	}

	void XmlReader::open()
	{
		const std::string entity = find_entity_declaration(buffer);
		if (!entity.empty())
		{
			throw io_error(format_message(L"Can`t read '%1%', because it declares the entity '%2%': "
										  L"entity declarations are not allowed.",
							   source_name, utf8_to_wstring(entity)));
		}
		install_entity_loader();
		// An empty document still gets a parser, which reports it as empty.
		static const char nothing = 0;
		reader = xmlReaderForMemory(buffer.empty() ? &nothing : buffer.data(),
			static_cast<int>(buffer.size()), nullptr, nullptr, parser_options);
		if (reader == nullptr)
		{
			advanced(-1);
			return;
		}
		xmlTextReaderSetStructuredErrorHandler(reader, record_error, report.get());
	}

	bool XmlReader::advanced(int result)
	{
		stopped = result != 1;
		stop_result = result;
		return !stopped;
	}

	bool XmlReader::read()
	{
		if (stopped)
		{
			return false;
		}
		int result = xmlTextReaderRead(reader);
		// The document type holds nothing a caller reads.
		while (result == 1 && xmlTextReaderNodeType(reader) == XML_READER_TYPE_DOCUMENT_TYPE)
		{
			result = xmlTextReaderRead(reader);
		}
		return advanced(result);
	}

	bool XmlReader::skip_element()
	{
		return !stopped && advanced(xmlTextReaderNext(reader));
	}

	void XmlReader::advance(SourceLocation where)
	{
		read();
		throw_if_broken(where);
	}

	void XmlReader::throw_if_broken(SourceLocation where) const
	{
		// A stopped parser leaves libxml2 on the last node it gave, which no step may take for
		// the one it expects.
		if (stopped && stop_result == -1 && report->level != 0)
		{
			throw io_error(format_message(L"Can`t read '%1%' at line %2% column %3%: %4%.",
							   source_name, report->line, report->column, report->message), where);
		}
	}

	int XmlReader::node_type() const
	{
		return stopped ? 0 : xmlTextReaderNodeType(reader);
	}

	bool XmlReader::is_element() const
	{
		return node_type() == node_element;
	}

	bool XmlReader::is_empty_element() const
	{
		return !stopped && xmlTextReaderIsEmptyElement(reader) == 1;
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
		return stopped ? std::wstring() : to_wstring(xmlTextReaderConstName(reader));
	}

	std::wstring XmlReader::get_value() const
	{
		return stopped ? std::wstring() : to_wstring(xmlTextReaderConstValue(reader));
	}

	int XmlReader::get_line() const
	{
		return reader == nullptr ? 0 : xmlTextReaderGetParserLineNumber(reader);
	}

	int XmlReader::get_column() const
	{
		return reader == nullptr ? 0 : xmlTextReaderGetParserColumnNumber(reader);
	}

	std::pair<int, int> XmlReader::get_node_position(const std::wstring &text) const
	{
		const xmlNodePtr node = stopped ? nullptr : xmlTextReaderCurrentNode(reader);
		const long node_line = node == nullptr ? 0 : xmlGetLineNo(node);
		if (node_line <= 0 || node_line >= largest_node_line)
		{
			return {get_line(), get_column()};
		}
		const std::string_view document(buffer.data(), buffer.size());
		std::size_t line_start = 0;
		for (long line = 1; line < node_line && line_start != std::string_view::npos; ++line)
		{
			line_start = document.find('\n', line_start);
			line_start = line_start == std::string_view::npos ? line_start : line_start + 1;
		}
		if (line_start == std::string_view::npos)
		{
			return {get_line(), get_column()};
		}
		const std::size_t line_end = document.find('\n', line_start);
		const std::string_view line = document.substr(line_start,
			line_end == std::string_view::npos ? line_end : line_end - line_start);
		// The text as written, unless character references spell it: then the line's start.
		const std::size_t at = text.empty() ? std::string_view::npos
											: line.find(wstring_to_utf8(text));
		return {static_cast<int>(node_line),
			at == std::string_view::npos ? 1 : static_cast<int>(at) + 1};
	}

	void XmlReader::throw_found(const wchar_t *format, SourceLocation where) const
	{
		throw io_error(format_message(format, get_name(), get_line(), get_column()), where);
	}

	void XmlReader::throw_found(const wchar_t *format, const std::wstring &expected,
		SourceLocation where) const
	{
		throw io_error(format_message(format, expected, get_name(), get_line(), get_column()), where);
	}

	void XmlReader::throw_unknown_name(const std::wstring &element, const std::wstring &text,
		const wchar_t *enum_name, const std::wstring &accepted) const
	{
		const auto [line, column] = get_node_position(text);
		throw io_error(format_message(L"Unknown value '%1%' for '%2%' in '%3%' at line %4% column "
									  L"%5%: %6% accepts %7%.",
						   text, element, source_name, line, column, std::wstring(enum_name),
						   accepted));
	}

	void XmlReader::read_element_start(const std::wstring &name)
	{
		advance();
		if (!is_element())
		{
			throw_found(L"Expected element node '%1%', but found %2% at line %3% colum %4%.", name);
		}
		if (get_name() != name)
		{
			throw_found(L"Expected element node '%1%', but found node '%2%' at line %3% colum %4%.",
				name);
		}
	}

	void XmlReader::read_element_start()
	{
		advance();
		if (!is_element())
		{
			throw_found(L"Expected an element node, but found node '%1%' at line %2% colum %3%.");
		}
	}

	void XmlReader::read_text()
	{
		advance();
		if (!is_text())
		{
			throw_found(L"Expected a text node, but found node '%1%' at line %2% colum %3%.");
		}
	}

	void XmlReader::read_element_end()
	{
		advance();
		check_element_end();
	}

	void XmlReader::check_element_end() const
	{
		throw_if_broken();
		if (!is_element_end())
		{
			throw_found(
				L"Expected an element end node, but found node '%1%' at line %2% colum %3%.");
		}
	}

	void XmlReader::check_node_name(const std::wstring &name) const
	{
		throw_if_broken();
		if (get_name() != name)
		{
			throw_found(L"Expected element node '%1%', but found node '%2%' at line %3% colum %4%.",
				name);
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
									 4, name, tokens.size()));
		}
		return Vec4(get_value_from_str<float>(tokens[0]), get_value_from_str<float>(tokens[1]),
			get_value_from_str<float>(tokens[2]), get_value_from_str<float>(tokens[3]));
	}
}
