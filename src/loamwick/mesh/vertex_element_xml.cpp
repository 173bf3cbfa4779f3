/*
 * Stores a vertex element as four XML values and reads them back in the order they were written.
 */
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/mesh/vertex_element.hpp"

namespace loamwick
{
	void VertexElement::save_xml(XmlWriter &writer) const
	{
		writer.start_element(L"vertex_element");
		writer.write_value(L"semantic", semantic);
		writer.write_value(L"type", type);
		writer.write_value(L"offset", offset);
		writer.write_value(L"buffer", buffer);
		writer.end_element();
	}

	void VertexElement::load_xml(XmlReader &reader)
	{
		reader.read_element_start(L"vertex_element");
		semantic = reader.read_value<VertexElementSemanticType>(L"semantic");
		type = reader.read_value<VertexElementType>(L"type");
		offset = reader.read_value<std::uint32_t>(L"offset");
		buffer = reader.read_value<std::uint32_t>(L"buffer");
		reader.read_element_end();
		// Runs last, once the fields hold their new values; the XML carries no normalized flag,
		// although VertexTool reads one.
		update_from_tables();
	}
}
