/*
 * Parses XML text into a libxml2 tree, lets callers read and edit it through node pointers, and
 * writes it back as text. One object owns one tree, and the nodes handed out are plain pointers
 * into it, valid only while the tree lives. Strings that libxml2 allocates are copied and freed
 * here.
 */
#include "xml_document.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <stdexcept>

namespace loamwick::tool
{
	namespace
	{
		std::string to_string(const xmlChar *text)
		{
			return text == nullptr ? std::string() : std::string(reinterpret_cast<const char *>(text));
		}

		// The result points into the string, so it is valid only while that string lives
		// unchanged.
		const xmlChar *to_xml(const std::string &text)
		{
			return reinterpret_cast<const xmlChar *>(text.c_str());
		}
	}

	// A constructor that throws gets no destructor call, so the checks after parsing free the tree
	// themselves before they throw.
	XmlDocument::XmlDocument(const std::string &text, const std::string &name) : name(name)
	{
		// Dropping blank text lets text() indent the output afresh. The last two flags only stop
		// libxml2 from printing; the error can still be fetched below.
		const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR |
			XML_PARSE_NOWARNING;
		document = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, options);
		if (document == nullptr)
		{
			const xmlError *error = xmlGetLastError();
			std::string reason = error != nullptr && error->message != nullptr ? error->message : "";
			while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
			{
				reason.pop_back();
			}
			const std::string where =
				error != nullptr && error->line > 0 ? " at line " + std::to_string(error->line) : "";
			throw std::runtime_error("'" + name + "' is not a well-formed XML document" + where +
				(reason.empty() ? "" : ": " + reason));
		}
		if (document->intSubset != nullptr || document->extSubset != nullptr)
		{
			xmlFreeDoc(document);
			document = nullptr;
			throw std::runtime_error("'" + name + "' declares a document type, which is not read");
		}
		if (xmlDocGetRootElement(document) == nullptr)
		{
			xmlFreeDoc(document);
			document = nullptr;
			throw std::runtime_error("'" + name + "' has no root element");
		}
	}

	XmlDocument::~XmlDocument()
	{
		if (document != nullptr)
		{
			xmlFreeDoc(document);
		}
	}

	XmlDocument::XmlDocument(XmlDocument &&other) noexcept
		: document(other.document), name(std::move(other.name))
	{
		other.document = nullptr;
	}

	// Swapping hands the old tree to `other`, whose destructor frees it, and makes self-assignment
	// harmless.
	XmlDocument &XmlDocument::operator=(XmlDocument &&other) noexcept
	{
		std::swap(document, other.document);
		std::swap(name, other.name);
		return *this;
	}

	XmlDocument::Node XmlDocument::root() const
	{
		return xmlDocGetRootElement(document);
	}

	std::string XmlDocument::text() const
	{
		// Tabs, as every other XML file of a world is indented; the save context takes the
		// indentation when it is created.
		const char *previous = xmlTreeIndentString;
		xmlTreeIndentString = "\t";
		xmlBufferPtr buffer = xmlBufferCreate();
		xmlSaveCtxtPtr context =
			buffer == nullptr ? nullptr : xmlSaveToBuffer(buffer, "utf-8", XML_SAVE_FORMAT);
		// The indentation string is a libxml2 global, so it is put back before either way out.
		xmlTreeIndentString = previous;
		if (context == nullptr)
		{
			xmlBufferFree(buffer);
			throw std::bad_alloc();
		}
		xmlSaveDoc(context, document);
		// Closing flushes pending output into the buffer, so it has to come before the buffer is
		// read.
		xmlSaveClose(context);
		std::string result(reinterpret_cast<const char *>(xmlBufferContent(buffer)),
			static_cast<std::size_t>(xmlBufferLength(buffer)));
		xmlBufferFree(buffer);
		return result;
	}

	std::vector<XmlDocument::Node> XmlDocument::children(Node node)
	{
		// The list is a snapshot, so a caller may unlink its nodes while walking it.
		std::vector<Node> result;
		for (Node child = node->children; child != nullptr; child = child->next)
		{
			if (child->type == XML_ELEMENT_NODE)
			{
				result.push_back(child);
			}
		}
		return result;
	}

	std::vector<XmlDocument::Node> XmlDocument::children(Node node, const std::string &name)
	{
		std::vector<Node> result;
		for (Node child : children(node))
		{
			if (node_name(child) == name)
			{
				result.push_back(child);
			}
		}
		return result;
	}

	XmlDocument::Node XmlDocument::first_child(Node node, const std::string &name)
	{
		for (Node child = node->children; child != nullptr; child = child->next)
		{
			if (child->type == XML_ELEMENT_NODE && node_name(child) == name)
			{
				return child;
			}
		}
		return nullptr;
	}

	std::string XmlDocument::node_name(Node node)
	{
		return to_string(node->name);
	}

	bool XmlDocument::is_element(Node node)
	{
		return node->type == XML_ELEMENT_NODE;
	}

	std::string XmlDocument::content(Node node)
	{
		xmlChar *text = xmlNodeGetContent(node);
		std::string result = to_string(text);
		xmlFree(text);
		return result;
	}

	std::optional<std::string> XmlDocument::attribute(Node node, const std::string &name)
	{
		xmlChar *value = xmlGetProp(node, to_xml(name));
		if (value == nullptr)
		{
			return std::nullopt;
		}
		std::string result = to_string(value);
		xmlFree(value);
		return result;
	}

	long XmlDocument::line(Node node)
	{
		return xmlGetLineNo(node);
	}

	XmlDocument::Node XmlDocument::adopt(Node parent, Node element, Node before)
	{
		// A deep copy is made for parent's document and returned; the source element stays where
		// it is. With `before` given, parent supplies only the document, so `before` has to be one
		// of its children.
		Node copy = xmlDocCopyNode(element, parent->doc, 1);
		if (copy == nullptr)
		{
			throw std::bad_alloc();
		}
		return before != nullptr ? xmlAddPrevSibling(before, copy) : xmlAddChild(parent, copy);
	}

	void XmlDocument::unlink(Node node)
	{
		// Freeing alone would leave the parent and neighbours pointing at freed memory. Everything
		// inside the node is freed with it.
		xmlUnlinkNode(node);
		xmlFreeNode(node);
	}
}
