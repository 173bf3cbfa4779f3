#pragma once

#include "loamwick/core/source_location.hpp"
#include "loamwick/core/value_from_str.hpp"
#include "loamwick/core/vec4.hpp"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

struct _xmlTextReader;

namespace loamwick
{
	struct XmlParserReport;

	/// Pull reader over a whole XML document held in memory. Every checked step names the node it
	/// expects and fails with an io_error naming the node found and its line and column; a step
	/// that cannot advance, because the document is broken or cut, fails with the parser's error.
	/// Blank text between elements is dropped and the predefined entities are replaced. The
	/// document is untrusted: one that declares entities of its own is refused as it is opened,
	/// and nothing outside it (an external entity, a DTD, the network) is ever read.
	class XmlReader
	{
	public:
		/// Reads a whole document; `source_name` names it in messages. (`XmlFile` opens one
		/// through the file system.)
		XmlReader(std::vector<char> document, const std::wstring &source_name);
		virtual ~XmlReader();

		XmlReader(const XmlReader &) = delete;
		XmlReader &operator=(const XmlReader &) = delete;

		/// Advances to the next node; false at the end of the document or when the parser cannot
		/// go on. From then on there is no current node: it has no type and no name.
		bool read();
		/// Whether the current node is an element start (an empty element included).
		bool is_element() const;
		/// Whether the current node is an element without content, written as one tag.
		bool is_empty_element() const;
		/// Whether the current node is text or character data.
		bool is_text() const;
		/// Whether the current node is an element end.
		bool is_element_end() const;
		/// Whether the current node is a comment.
		bool is_comment() const;
		/// Blank text, which the parser keeps only as the whole content of an element.
		bool is_whitespace() const;
		/// Node names as libxml2 gives them ("#text", "#comment" for those nodes).
		std::wstring get_name() const;
		/// The current node's text: the characters of a text node, empty for an element.
		std::wstring get_value() const;
		/// The line of the current node in the document, from 1.
		int get_line() const;
		/// The column of the current node in its line, from 1.
		int get_column() const;

		/// Moves to the next element start, which must carry this name; fails with io_error naming
		/// what stands there instead.
		void read_element_start(const std::wstring &name);
		/// Moves to the next element start, whatever its name; fails with io_error at anything
		/// else.
		void read_element_start();
		/// Moves to the next node, which must be text; fails with io_error otherwise.
		void read_text();
		/// Moves to the next element end; fails with io_error at anything else.
		void read_element_end();
		/// Without advancing: the current node must carry this name.
		void check_node_name(const std::wstring &name) const;
		/// Without advancing: the current node must be an element end.
		void check_element_end() const;

		/// With the reader on an element start: moves past the element and everything in it to
		/// the node that follows; false when none does.
		bool skip_element();

		/// With the reader on an element start: its text and its end.
		std::wstring read_element_text();

		/// The element of this name, its text read as T: numbers within their type's range,
		/// enumerations by their name table, wide text as it is.
		template <typename T>
		T read_value(const std::wstring &name)
		{
			read_element_start(name);
			const std::wstring text = read_element_text();
			if constexpr (std::is_enum_v<T>)
			{
				return get_enum_value<T>(name, text);
			}
			else
			{
				return get_value_from_str<T>(text);
			}
		}

		/// The enumeration value named by the text of `element`, which the reader has just read.
		/// An unknown name is an io_error naming the document, the element's line and column and
		/// every accepted name.
		template <typename Enum>
		Enum get_enum_value(const std::wstring &element, const std::wstring &text) const
		{
			using Util = typename EnumTraits<Enum>::util;
			if (!Util::has_name(text))
			{
				std::wstring accepted;
				for (const auto &row : Util::rows())
				{
					accepted += (accepted.empty() ? L"" : L", ") + row.name;
				}
				throw_unknown_name(element, text, EnumTraits<Enum>::name_type::name, accepted);
			}
			return Util::get_from_str(text);
		}

		/// Four floats separated by single spaces, for example "1 0 0 1".
		Vec4 read_values(const std::wstring &name);

		/// The name of the document's source, for messages.
		const std::wstring &get_source_name() const { return source_name; }

	private:
		void open();
		/// Records whether the parser moved on; returns it.
		bool advanced(int result);
		/// A step's advance: an io_error with the parser's error when the document is broken.
		void advance(SourceLocation where = SourceLocation::current());
		void throw_if_broken(SourceLocation where = SourceLocation::current()) const;
		int node_type() const;
		/// Where the current node's text starts: the parser's own position runs ahead of it.
		std::pair<int, int> get_node_position(const std::wstring &text) const;
		[[noreturn]] void throw_unknown_name(const std::wstring &element, const std::wstring &text,
			const wchar_t *enum_name, const std::wstring &accepted) const;
		/// The message's arguments are the current node's name, line and column, after the
		/// expected name when one is given.
		[[noreturn]] void throw_found(const wchar_t *format,
			SourceLocation where = SourceLocation::current()) const;
		[[noreturn]] void throw_found(const wchar_t *format, const std::wstring &expected,
			SourceLocation where = SourceLocation::current()) const;

		std::wstring source_name;
		std::vector<char> buffer;
		// The parser's error, as its callback saw it.
		std::unique_ptr<XmlParserReport> report;
		_xmlTextReader *reader = nullptr;
		// Set once an advance has failed; -1 when the parser stopped on an error.
		bool stopped = false;
		int stop_result = 0;
	};
}
