/*
 * Serialises a mesh into the q3dx layout: a fixed prefix that points to the header, and a header
 * that points to the vertex, index and sub-mesh blocks. Each block is built in its own string
 * first, because the offsets depend on the block sizes, and the pieces are joined last in one of
 * two orders. The vertex options decide which fields a vertex record carries, so the field writer
 * and the size function must test the same bits. Sub-meshes can be filled in by hand or derived
 * from the indices already stored.
 */
#include "formats/q3d_writer.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace loamwick::formats
{
	namespace
	{
		// Appends little-endian values to a string it refers to but doesn't own; the string must
		// outlive the writer.
		class ByteWriter
		{
		public:
			explicit ByteWriter(std::string &out) : out(out) {}

			void u8(std::uint8_t value) { out.push_back(static_cast<char>(value)); }
			void u32(std::uint32_t value)
			{
				for (int i = 0; i < 4; ++i)
				{
					u8(static_cast<std::uint8_t>(value >> (8 * i)));
				}
			}
			void f32(float value)
			{
				std::uint32_t bits;
				std::memcpy(&bits, &value, 4);
				u32(bits);
			}
			void vec3(const Vec3 &v)
			{
				f32(v.x);
				f32(v.y);
				f32(v.z);
			}
			void repeat(std::uint8_t value, std::size_t count) { out.append(count, static_cast<char>(value)); }

		private:
			std::string &out;
		};

		// The field order is part of the format: texture coordinates come first and the position
		// follows the normal and tangent. A field added here must be counted in
		// q3d_vertex_fields_size as well, or the record size in the header no longer matches the
		// records.
		void write_vertex(ByteWriter &w, const Q3dVertex &vertex, std::uint8_t options)
		{
			w.f32(vertex.u);
			w.f32(vertex.v);
			if (options & q3d_texture_coordinate_1)
			{
				w.f32(vertex.u1);
				w.f32(vertex.v1);
			}
			// This bit works the other way round from the rest: setting it removes a field.
			if (!(options & q3d_no_normal))
			{
				w.vec3(vertex.normal);
			}
			if (options & q3d_tangent)
			{
				w.vec3(vertex.tangent);
			}
			w.vec3(vertex.position);
			if (options & q3d_color)
			{
				for (const auto b : vertex.color)
				{
					w.u8(b);
				}
			}
			if (options & q3d_secondary_color)
			{
				for (const auto b : vertex.secondary_color)
				{
					w.u8(b);
				}
			}
		}

		void write_sub_mesh(ByteWriter &w, const Q3dSubMesh &sub_mesh)
		{
			w.u32(sub_mesh.options);
			std::string name = sub_mesh.material.substr(0, q3d_material_name_size);
			name.resize(q3d_material_name_size, '\0');
			for (const char c : name)
			{
				w.u8(static_cast<std::uint8_t>(c));
			}
			w.vec3(sub_mesh.box_min);
			w.vec3(sub_mesh.box_max);
			w.u32(sub_mesh.min_index);
			w.u32(sub_mesh.max_index);
			w.u32(sub_mesh.offset);
			w.u32(sub_mesh.count);
		}

		std::uint32_t checked_size(std::size_t size)
		{
			if (size > std::numeric_limits<std::uint32_t>::max())
			{
				throw std::length_error("A q3dx file is limited to 4 GiB");
			}
			return static_cast<std::uint32_t>(size);
		}
	}

	std::uint32_t q3d_vertex_fields_size(std::uint8_t options)
	{
		// Texture coordinates (8 bytes) and position (12) are present under any options. With
		// options 0 the normal joins them, giving 32 bytes.
		std::uint32_t size = 8 + 12;
		size += (options & q3d_texture_coordinate_1) ? 8 : 0;
		size += (options & q3d_no_normal) ? 0 : 12;
		size += (options & q3d_tangent) ? 12 : 0;
		size += (options & q3d_color) ? 4 : 0;
		size += (options & q3d_secondary_color) ? 4 : 0;
		return size;
	}

	// The vertices and indices must be in place before the call, as the box and range are computed
	// once, here. The returned reference lasts until sub_meshes next reallocates, so a further
	// call may invalidate it.
	Q3dSubMesh &Q3dFile::add_sub_mesh(const std::string &material, std::uint32_t offset,
		std::uint32_t count)
	{
		Q3dSubMesh sub_mesh;
		sub_mesh.material = material;
		sub_mesh.offset = offset;
		sub_mesh.count = count;
		bool first = true;
		// Indices past the end of the list, and those naming no vertex, are left out of the box
		// and range, while offset and count are stored as given. If none is usable, the box and
		// range keep their defaults.
		for (std::uint32_t k = offset; k < offset + count && k < indices.size(); ++k)
		{
			const auto index = indices[k];
			if (index >= vertices.size())
			{
				continue;
			}
			const auto &p = vertices[index].position;
			// The first usable vertex replaces the defaults instead of being merged with them;
			// otherwise the zero min_index would always win. Indices 5, 2, 9 give a range of 2 to
			// 9.
			sub_mesh.box_min = first ? p : min(sub_mesh.box_min, p);
			sub_mesh.box_max = first ? p : max(sub_mesh.box_max, p);
			sub_mesh.min_index = first ? index : std::min(sub_mesh.min_index, index);
			sub_mesh.max_index = first ? index : std::max(sub_mesh.max_index, index);
			first = false;
		}
		sub_meshes.push_back(sub_mesh);
		return sub_meshes.back();
	}

	std::string write_q3d(const Q3dFile &file)
	{
		const std::uint32_t vertex_size =
			q3d_vertex_fields_size(file.vertex_options) + file.vertex_padding;
		const std::uint32_t index_size = q3d_index_record_size + file.index_padding;
		const std::uint32_t sub_mesh_size = q3d_sub_mesh_record_size + file.sub_mesh_padding;

		std::string vertex_block;
		ByteWriter vertex_writer(vertex_block);
		for (const auto &vertex : file.vertices)
		{
			write_vertex(vertex_writer, vertex, file.vertex_options);
			vertex_writer.repeat(file.padding_byte, file.vertex_padding);
		}
		std::string index_block;
		ByteWriter index_writer(index_block);
		for (const auto index : file.indices)
		{
			index_writer.u32(index);
			index_writer.repeat(file.padding_byte, file.index_padding);
		}
		std::string sub_mesh_block;
		ByteWriter sub_mesh_writer(sub_mesh_block);
		for (const auto &sub_mesh : file.sub_meshes)
		{
			write_sub_mesh(sub_mesh_writer, sub_mesh);
			sub_mesh_writer.repeat(file.padding_byte, file.sub_mesh_padding);
		}

		// Three vertices with options 0, three indices and one sub-mesh, unpadded, take 96, 12 and
		// 172 bytes. The header is then at 28, vertices at 65, indices at 161 and sub-meshes at
		// 173.
		std::size_t header_offset = q3d_prefix_size;
		std::size_t vertex_offset = q3d_prefix_size + q3d_header_size;
		std::size_t index_offset = vertex_offset + vertex_block.size();
		std::size_t sub_mesh_offset = index_offset + index_block.size();
		// The same mesh in this order has sub-meshes at 28, indices at 200, vertices at 212 and
		// the header at 308; both files are 345 bytes. These sums must follow the order of the
		// concatenation below.
		if (file.header_last)
		{
			sub_mesh_offset = q3d_prefix_size;
			index_offset = sub_mesh_offset + sub_mesh_block.size();
			vertex_offset = index_offset + index_block.size();
			header_offset = vertex_offset + vertex_block.size();
		}

		const auto &o = file.override;
		std::string header;
		ByteWriter h(header);
		// value_or evaluates its argument first, so a true size past 32 bits throws even where an
		// override replaces it.
		h.u32(o.vertex_count.value_or(checked_size(file.vertices.size())));
		h.u32(o.vertex_size.value_or(vertex_size));
		h.u32(o.vertex_offset.value_or(checked_size(vertex_offset)));
		h.u32(o.index_count.value_or(checked_size(file.indices.size())));
		h.u32(o.index_size.value_or(index_size));
		h.u32(o.index_offset.value_or(checked_size(index_offset)));
		h.u32(o.sub_mesh_count.value_or(checked_size(file.sub_meshes.size())));
		h.u32(o.sub_mesh_size.value_or(sub_mesh_size));
		h.u32(o.sub_mesh_offset.value_or(checked_size(sub_mesh_offset)));
		h.u8(file.vertex_options);

		std::string out;
		ByteWriter w(out);
		for (const char c : file.magic)
		{
			w.u8(static_cast<std::uint8_t>(c));
		}
		w.u32(file.version);
		for (const auto b : file.reserved)
		{
			w.u8(b);
		}
		w.u32(o.header_offset.value_or(checked_size(header_offset)));
		if (file.header_last)
		{
			out += sub_mesh_block + index_block + vertex_block + header;
		}
		else
		{
			out += header + vertex_block + index_block + sub_mesh_block;
		}
		// Called only for its exception: the offsets checked above are block starts and don't
		// cover the end of the last piece.
		checked_size(out.size());
		return out;
	}

	void write_q3d_file(const std::filesystem::path &path, const Q3dFile &file)
	{
		if (path.has_parent_path())
		{
			std::filesystem::create_directories(path.parent_path());
		}
		std::ofstream stream(path, std::ios::binary | std::ios::trunc);
		const auto bytes = write_q3d(file);
		stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
		if (!stream)
		{
			throw std::runtime_error("Cannot write " + path.string());
		}
	}
}
