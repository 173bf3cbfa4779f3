#pragma once

#include "loamwick/fs/basic_loader.hpp"
#include "loamwick/mesh/memory_buffer.hpp"
#include "loamwick/mesh/sub_mesh.hpp"
#include "loamwick/mesh/vertex_tool.hpp"

#include <cstdint>
#include <memory>

namespace loamwick
{
	/// Reads a "q3dx" mesh file into a vertex tool, an index buffer and sub-meshes. Every count
	/// and offset of the file is checked against the file before anything is allocated, every
	/// index against the vertex count and every sub-mesh against the index buffer; the outputs
	/// change only when the whole file was read.
	class Q3dLoader : public BasicLoader
	{
	public:
		/// Reads the "q3dx" mesh file of the source.
		explicit Q3dLoader(std::shared_ptr<DataSource> source);

		/// With the default format: position, normal and texture coordinate 0 in one buffer.
		void load(VertexTool &tool, MemoryBufferSharedPtr &index_buffer, SubMeshes &sub_meshes);
		/// With the caller's format, used as given.
		void load(const VertexElements &format, VertexTool &tool,
			MemoryBufferSharedPtr &index_buffer, SubMeshes &sub_meshes);

		/// Checks the magic and moves to the header block.
		void load_header();

		/// The vertex format of a mesh file: position, normal and texture coordinates.
		static const VertexElements &get_default_format();

	private:
		struct Header
		{
			std::uint32_t vertex_count;
			std::uint32_t vertex_size;
			std::uint32_t vertex_offset;
			std::uint32_t index_count;
			std::uint32_t index_size;
			std::uint32_t index_offset;
			std::uint32_t sub_mesh_count;
			std::uint32_t sub_mesh_size;
			std::uint32_t sub_mesh_offset;
			std::uint8_t vertex_options;
		};

		Header read_header();
		void check_block(const wchar_t *block, std::uint32_t count, std::uint32_t record_size,
			std::uint32_t offset, std::uint32_t fields_size) const;
		void load_vertices(const Header &header, VertexTool &tool);
		void load_indices(const Header &header, MemoryBuffer &index_buffer);
		/// Indices first … first + count − 1, 32-bit values in host order, must name vertices of
		/// the file.
		void check_indices(const Header &header, std::uint32_t first, std::uint32_t count,
			const std::uint8_t *indices) const;
		void load_sub_meshes(const Header &header, SubMeshes &sub_meshes);
		void read_records(std::uint32_t offset, std::uint32_t record_size,
			std::uint32_t fields_size, std::uint32_t first, std::uint32_t count,
			std::vector<std::uint8_t> &chunk);
	};
}
