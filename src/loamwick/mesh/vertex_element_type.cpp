/*
 * Fills the table of storage types with their byte size, component count and OpenGL component
 * type.
 */
#include "loamwick/mesh/vertex_element_type.hpp"

#include <GL/gl.h>

namespace loamwick
{
	void VertexElementTypeName::insert_rows(
		EnumRows<VertexElementType, VertexElementEntry> &rows)
	{
		// Size comes before count, and is count times the component's bytes: short4 has 4 * 2 = 8.
		rows.add({VertexElementType::float1, L"float1", 4, 1, GL_FLOAT});
		rows.add({VertexElementType::float2, L"float2", 8, 2, GL_FLOAT});
		rows.add({VertexElementType::float3, L"float3", 12, 3, GL_FLOAT});
		rows.add({VertexElementType::float4, L"float4", 16, 4, GL_FLOAT});
		rows.add({VertexElementType::short2, L"short2", 4, 2, GL_SHORT});
		rows.add({VertexElementType::short4, L"short4", 8, 4, GL_SHORT});
		rows.add({VertexElementType::ubyte4, L"ubyte4", 4, 4, GL_UNSIGNED_BYTE});
	}
}
