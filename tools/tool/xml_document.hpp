#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace loamwick::tool
{
	/// A whole XML document in memory, for the tool's own reading and editing of files that the
	/// engine reads as a stream (resource lists, config.xml) and of files it never reads (Tiled
	/// maps). Documents come from others: one with a document type declaration is refused, and
	/// nothing outside the document (the network, external entities) is read.
	class XmlDocument
	{
	public:
		using Node = _xmlNode *;

		/// Blank text between elements is dropped. `name` names the document in messages.
		XmlDocument(const std::string &text, const std::string &name);
		~XmlDocument();
		XmlDocument(XmlDocument &&) noexcept;
		XmlDocument &operator=(XmlDocument &&) noexcept;

		Node root() const;
		const std::string &get_name() const { return name; }

		/// Tab-indented, one element per line, with the XML declaration.
		std::string text() const;

		/// Child elements in order, all or those of one name.
		static std::vector<Node> children(Node node);
		static std::vector<Node> children(Node node, const std::string &name);
		static Node first_child(Node node, const std::string &name);
		static std::string node_name(Node node);
		static bool is_element(Node node);
		static std::string content(Node node);
		static std::optional<std::string> attribute(Node node, const std::string &name);
		/// The line of the node in its document.
		static long line(Node node);

		/// Moves the element (with everything in it) of another document to the end of parent's
		/// children, or in front of `before` when that is given.
		static Node adopt(Node parent, Node element, Node before = nullptr);
		/// Removes and frees the node.
		static void unlink(Node node);

	private:
		_xmlDoc *document = nullptr;
		std::string name;
	};
}
