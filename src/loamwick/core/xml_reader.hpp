#pragma once

#include "loamwick/core/value_from_str.hpp"
#include "loamwick/core/vec4.hpp"

#include <memory>
#include <string>
#include <vector>

struct _xmlTextReader;

namespace loamwick
{
	class DataSource;
	class FileSystem;
	struct XmlParserReport;

	/// Pull reader over a whole XML document held in memory. Every checked step names the node it
	/// expects and fails with an io_error naming the node found and its line and column.
	/// Entities are substituted and blank text between elements is dropped. The document is
	/// untrusted: no external entity or DTD is loaded and the network is never touched; such a
	/// document, and one whose entities expand beyond the parser's limits, fails with an io_error.
	class XmlReader
	{
	public:
		/// Reads the whole source, from its first byte.
		explicit XmlReader(DataSource &source);
		explicit XmlReader(const std::shared_ptr<DataSource> &source);
		/// The named file from the file system's archives.
		XmlReader(FileSystem &file_system, const std::wstring &name);
		~XmlReader();

		XmlReader(const XmlReader &) = delete;
		XmlReader &operator=(const XmlReader &) = delete;

		/// Advances to the next node; false at the end of the document (or when the parser
		/// cannot go on).
		bool read();
		bool is_element() const;
		bool is_empty_element() const;
		bool is_text() const;
		bool is_element_end() const;
		bool is_comment() const;
		/// Blank text, which the parser keeps only as the whole content of an element.
		bool is_whitespace() const;
		/// Node names as libxml2 gives them ("#text", "#comment" for those nodes).
		std::wstring get_name() const;
		std::wstring get_value() const;
		int get_line() const;
		int get_column() const;

		void read_element_start(const std::wstring &name);
		void read_element_start();
		void read_text();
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

		template <typename T>
		T read_value(const std::wstring &name)
		{
			read_element_start(name);
			return get_value_from_str<T>(read_element_text());
		}

		/// Four floats separated by single spaces, for example "1 0 0 1".
		Vec4 read_values(const std::wstring &name);

		/// The name of the document's source, for messages.
		const std::wstring &get_source_name() const { return source_name; }

	private:
		void open(DataSource &source);
		void throw_refused_document(int result) const;
		int node_type() const;
		/// The message's arguments are the current node's name, line and column, after the
		/// expected name when one is given.
		[[noreturn]] void throw_found(const wchar_t *format, const char *function, int line) const;
		[[noreturn]] void throw_found(const wchar_t *format, const std::wstring &expected,
			const char *function, int line) const;

		std::wstring source_name;
		std::vector<char> buffer;
		// What libxml2's callbacks saw while the parser ran.
		std::unique_ptr<XmlParserReport> report;
		_xmlTextReader *reader = nullptr;
	};
}
