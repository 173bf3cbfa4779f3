#pragma once

#include "loamwick/mesh/vertex_element_semantic_type.hpp"
#include "loamwick/mesh/vertex_element_type.hpp"

#include <cstdint>
#include <ostream>
#include <vector>

namespace loamwick
{
	class XmlReader;
	class XmlWriter;

	/// Where and how one attribute lies in a vertex. Whoever defines a format sets the first four
	/// fields; `update_from_tables` derives the rest.
	struct VertexElement
	{
		/// What the attribute means.
		VertexElementSemanticType semantic = VertexElementSemanticType::position;
		/// How it is stored.
		VertexElementType type = VertexElementType::float3;
		/// Bytes from the start of a vertex in its buffer.
		std::uint32_t offset = 0;
		/// The vertex buffer that holds it.
		std::uint32_t buffer = 0;
		/// Components (derived from `type`).
		std::int32_t count = 0;
		/// Bytes (derived from `type`).
		std::int32_t size = 0;
		/// The OpenGL component type (derived from `type`).
		std::uint32_t gl_type = 0;
		/// The fixed attribute location of the semantic in shaders (derived from `semantic`).
		std::int32_t location = 0;
		/// Whether integer components are read as 0 to 1 (derived from `semantic`).
		bool normalized = false;

		VertexElement() = default;
		/// A complete element: the derived fields are filled at once.
		VertexElement(VertexElementSemanticType semantic, VertexElementType type,
			std::uint32_t buffer = 0, std::uint32_t offset = 0);

		/// Fills the derived fields from the name tables of the type and the semantic.
		void update_from_tables();

		/// "vertex_element" with "semantic", "type", "offset" and "buffer", in this order.
		void save_xml(XmlWriter &writer) const;
		/// Reads the element the reader stands just before and completes the derived fields.
		void load_xml(XmlReader &reader);

		/// Whether every field is equal.
		bool operator==(const VertexElement &other) const = default;
	};

	/// A vertex format: the attributes of every vertex buffer, in binding order.
	using VertexElements = std::vector<VertexElement>;

	/// One more than the largest buffer index used, 0 for an empty list.
	std::uint32_t get_buffer_count(const VertexElements &elements);
	/// Bytes per vertex of each buffer 0 … buffer_count − 1; an unused buffer has stride 0.
	std::vector<std::uint32_t> get_strides(const VertexElements &elements);
	std::vector<std::uint32_t> get_strides(const VertexElements &elements,
		std::uint32_t buffer_count);

	/// "[semantic] normal [type] float3 [buffer] 0 [offset] 12"
	std::wostream &operator<<(std::wostream &stream, const VertexElement &element);
}
