/*
 * Turns a mesh file into vertex, index and sub-mesh data, finding each block through the header.
 * The three blocks are first checked against the file size, and the later loops and divisions rely
 * on that check. Vertex records are decoded through a field list built from the option byte: each
 * field is matched to an element of the wanted format, then copied as raw floats or passed through
 * a shared value that carries components along. Indices are stored in the width the vertex count
 * demands. Results gather in local objects until everything has been read.
 */
#include "loamwick/mesh/q3d_loader.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace loamwick
{
	namespace
	{
		constexpr std::uint32_t index_record_size = 4;
		// The sum of what load_sub_meshes reads: 4 bytes of flags, a 128-byte name, six floats
		// (24) and four integers (16).
		constexpr std::uint32_t sub_mesh_record_size = 172;
		constexpr std::uint32_t material_name_size = 128;
		// Records are read in chunks of about this many bytes instead of one call per field.
		constexpr std::uint32_t chunk_bytes = 256 * 1024;
		// Moves each side of a sub-mesh box outwards, so a flat box with min and max 0 spans
		// -0.00001 to 0.00001.
		constexpr float box_widening = 0.00001f;
		// About 1/255: a colour byte of 0 to 255 becomes 0 to about 1.
		constexpr float colour_scale = 0.003921569f;

		// File integers are little-endian and may lie at an unaligned address, hence memcpy rather
		// than a cast. The bytes 01 02 00 00 give 513 on either branch.
		std::uint32_t load_u32(const std::uint8_t *p)
		{
			if constexpr (std::endian::native == std::endian::little)
			{
				std::uint32_t value;
				std::memcpy(&value, p, 4);
				return value;
			}
			else
			{
				return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
					(static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
			}
		}

		/// One field of a vertex record, in file order.
		struct VertexField
		{
			VertexElementSemanticType semantic;
			std::uint32_t record_offset;
			int components;
			// True for four single bytes instead of 4-byte floats, so the field takes 4 bytes and
			// not 16.
			bool colour;
		};

		// Each field starts where the one before ended, so the order of the add calls is the file
		// layout. With options 0 the texture coordinate is at 0, the normal at 8 and the position
		// at 20, 32 bytes in all; with 0x01 the position moves to 8.
		std::vector<VertexField> get_vertex_fields(std::uint8_t options)
		{
			using S = VertexElementSemanticType;
			std::vector<VertexField> fields;
			std::uint32_t offset = 0;
			auto add = [&](S semantic, int components, bool colour, bool present) {
				if (present)
				{
					fields.push_back({semantic, offset, components, colour});
					offset += colour ? 4 : components * 4;
				}
			};
			add(S::texture_coordinate_0, 2, false, true);
			add(S::texture_coordinate_1, 2, false, (options & 0x04) != 0);
			// This bit works the other way round: when set, the normal is missing.
			add(S::normal, 3, false, (options & 0x01) == 0);
			add(S::tangent, 3, false, (options & 0x02) != 0);
			add(S::position, 3, false, true);
			add(S::color, 4, true, (options & 0x08) != 0);
			add(S::secondary_color, 4, true, (options & 0x10) != 0);
			return fields;
		}

		// The last field in the list also ends last in the record, so its end is the size of all:
		// 20 + 12 = 32 for options 0.
		std::uint32_t get_fields_size(const std::vector<VertexField> &fields)
		{
			if (fields.empty())
			{
				return 0;
			}
			const auto &last = fields.back();
			return last.record_offset + (last.colour ? 4 : last.components * 4);
		}

		/// Where one file field goes in the tool, found once for the whole loop.
		struct FieldTarget
		{
			VertexField field;
			// Null when the format has no element for the field; base and stride then keep their
			// defaults.
			const VertexElement *element = nullptr;
			// Address of the element in vertex 0. It points into the tool's buffer and must not
			// outlive it.
			std::uint8_t *base = nullptr;
			std::size_t stride = 0;
			/// A float element no wider than the field: its bytes are the field's own floats.
			int direct_floats = 0;
		};

		// Returns 0 for the integer types, which cannot take the file's floats as they are and go
		// through set_value instead.
		int get_float_count(VertexElementType type)
		{
			switch (type)
			{
			case VertexElementType::float1:
				return 1;
			case VertexElementType::float2:
				return 2;
			case VertexElementType::float3:
				return 3;
			case VertexElementType::float4:
				return 4;
			default:
				return 0;
			}
		}

		// With the size fixed at compile time, a compiler can turn each memcpy into a few moves.
		// The two ranges must not overlap.
		template <std::size_t Bytes>
		void copy_strided(std::uint8_t *to, std::size_t to_stride, const std::uint8_t *from,
			std::size_t from_stride, std::uint32_t count)
		{
			for (std::uint32_t i = 0; i < count; ++i)
			{
				std::memcpy(to + i * to_stride, from + i * from_stride, Bytes);
			}
		}

		/// Every target takes its field's floats unchanged: no value is carried between fields,
		/// so each field is one strided copy.
		void copy_direct(const std::vector<FieldTarget> &targets, const std::uint8_t *records,
			std::uint32_t record_size, std::size_t first, std::uint32_t count)
		{
			for (const auto &target : targets)
			{
				if (target.element == nullptr)
				{
					continue;
				}
				const std::uint8_t *from = records + target.field.record_offset;
				// first counts vertices from the start of the mesh, whereas records starts at the
				// current chunk.
				std::uint8_t *to = target.base + first * target.stride;
				switch (target.direct_floats)
				{
				case 1:
					copy_strided<4>(to, target.stride, from, record_size, count);
					break;
				case 2:
					copy_strided<8>(to, target.stride, from, record_size, count);
					break;
				case 3:
					copy_strided<12>(to, target.stride, from, record_size, count);
					break;
				default:
					copy_strided<16>(to, target.stride, from, record_size, count);
					break;
				}
			}
		}

		/// Field by field through one value: a field overwrites only the components it reads,
		/// the others keep what the previous field (of this vertex or the one before) left.
		void copy_carrying(const std::vector<FieldTarget> &targets, const std::uint8_t *records,
			std::uint32_t record_size, std::size_t first, std::uint32_t count, Vec4 &value)
		{
			float *components = value.data();
			for (std::uint32_t r = 0; r < count; ++r)
			{
				const std::uint8_t *record = records + static_cast<std::size_t>(r) * record_size;
				const std::size_t vertex = first + r;
				// Fields must be taken in file order, since each may leave components for the
				// next. A float4 position gets x, y and z from its own field but w from the last
				// colour of the vertex before, or 0 if there was none.
				for (const auto &target : targets)
				{
					const std::uint8_t *field = record + target.field.record_offset;
					if (target.field.colour)
					{
						for (int c = 0; c < 4; ++c)
						{
							components[c] = field[c] * colour_scale;
						}
					}
					else
					{
						for (int c = 0; c < target.field.components; ++c)
						{
							components[c] = std::bit_cast<float>(load_u32(field + 4 * c));
						}
					}
					// Skipped only after decoding, because later fields may use the components
					// this one left.
					if (target.element == nullptr)
					{
						continue;
					}
					std::uint8_t *address = target.base + vertex * target.stride;
					if (target.direct_floats != 0)
					{
						std::memcpy(address, components, target.direct_floats * sizeof(float));
					}
					else
					{
						VertexTool::set_value(target.element->type, target.element->normalized,
							value, address);
					}
				}
			}
		}
	}

	Q3dLoader::Q3dLoader(std::shared_ptr<DataSource> source) : BasicLoader(std::move(source))
	{
	}

	// Built on the first call and shared afterwards. The offsets are set in list order, position
	// 0, normal 12 and texture coordinate 24; only then does the position move to the end of the
	// list, so it still lies at the start of each 32-byte vertex.
	const VertexElements &Q3dLoader::get_default_format()
	{
		static const VertexElements format = [] {
			using S = VertexElementSemanticType;
			VertexElements elements{{S::position, VertexElementType::float3},
				{S::normal, VertexElementType::float3},
				{S::texture_coordinate_0, VertexElementType::float2}};
			VertexElementUtil::prepare(elements);
			return elements;
		}();
		return format;
	}

	void Q3dLoader::load(VertexTool &tool, MemoryBufferSharedPtr &index_buffer,
		SubMeshes &sub_meshes)
	{
		load(get_default_format(), tool, index_buffer, sub_meshes);
	}

	void Q3dLoader::load(const VertexElements &format, VertexTool &tool,
		MemoryBufferSharedPtr &index_buffer, SubMeshes &sub_meshes)
	{
		log_info(LogCategoryType::q3d_mesh, format_message(L"loading mesh '%1%'", get_name()));
		load_header();
		const Header header = read_header();

		check_block(L"vertex", header.vertex_count, header.vertex_size, header.vertex_offset,
			get_fields_size(get_vertex_fields(header.vertex_options)));
		check_block(L"index", header.index_count, header.index_size, header.index_offset,
			index_record_size);
		check_block(L"sub-mesh", header.sub_mesh_count, header.sub_mesh_size,
			header.sub_mesh_offset, sub_mesh_record_size);

		// The vertex count, not the file's record size, decides the width: 65535 vertices give 2
		// bytes per index, 65536 give 4.
		auto indices = std::make_shared<MemoryBuffer>(
			static_cast<std::size_t>(header.index_count) * get_index_size(header.vertex_count));
		VertexTool vertices(format, header.vertex_count);
		load_vertices(header, vertices);
		load_indices(header, *indices);
		SubMeshes records;
		load_sub_meshes(header, records);

		tool = vertices;
		index_buffer = indices;
		sub_meshes = std::move(records);
	}

	void Q3dLoader::load_header()
	{
		const auto magic = read_array<4>();
		// This integer and the 16 bytes after it are read only to step over them.
		read_uint32();
		read_array<16>();
		if (std::memcmp(magic.data(), "q3dx", 4) != 0)
		{
			throw io_error(format_message(L"File '%1%' has wrong magic number.", get_name()));
		}
		// The next integer holds the position of the header block. read_header reads from the
		// current position, so it depends on this move.
		set_position(read_uint32());
	}

	Q3dLoader::Header Q3dLoader::read_header()
	{
		Header header;
		// The reads follow the order of the values in the file and must not be rearranged: nine
		// 4-byte integers, then one byte.
		header.vertex_count = read_uint32();
		header.vertex_size = read_uint32();
		header.vertex_offset = read_uint32();
		header.index_count = read_uint32();
		header.index_size = read_uint32();
		header.index_offset = read_uint32();
		header.sub_mesh_count = read_uint32();
		header.sub_mesh_size = read_uint32();
		header.sub_mesh_offset = read_uint32();
		header.vertex_options = read_uint8();
		return header;
	}

	// For a block that is not empty, passing also guarantees a record size of at least
	// fields_size, hence not 0. The chunk loops need this because they divide by it.
	void Q3dLoader::check_block(const wchar_t *block, std::uint32_t count,
		std::uint32_t record_size, std::uint32_t offset, std::uint32_t fields_size) const
	{
		// An empty block may have any offset and record size. Returning here also keeps count - 1
		// below from wrapping round.
		if (count == 0)
		{
			return;
		}
		// Records that overlap would let a tiny file claim billions of them.
		if (record_size < fields_size)
		{
			throw io_error(format_message(
							   L"File '%1%' has %2% records of %3% bytes, but their fields need %4% bytes.",
							   get_name(), block, record_size, fields_size));
		}
		// Computed in 64 bits because the product can exceed 32. Three records of 40 bytes with 32
		// bytes of fields at offset 100 end at 100 + 80 + 32 = 212, so a file of 212 bytes is
		// enough.
		const std::uint64_t end = static_cast<std::uint64_t>(offset) +
			static_cast<std::uint64_t>(count - 1) * record_size + fields_size;
		if (end > get_size())
		{
			throw io_error(format_message(L"File '%1%' of %2% bytes is too small for its %3% %4% "
										  L"records of %5% bytes at offset %6%.",
							   get_name(), get_size(), count, block, record_size, offset));
		}
	}

	// Loads records first to first + count - 1 of a block into chunk, which callers reuse from one
	// call to the next. count must be at least 1.
	void Q3dLoader::read_records(std::uint32_t offset, std::uint32_t record_size,
		std::uint32_t fields_size, std::uint32_t first, std::uint32_t count,
		std::vector<std::uint8_t> &chunk)
	{
		// The last record needs only its fields: its padding may lie beyond the end of the file.
		const std::uint64_t bytes = static_cast<std::uint64_t>(count - 1) * record_size + fields_size;
		chunk.resize(bytes);
		set_position(static_cast<std::uint32_t>(offset + static_cast<std::uint64_t>(first) * record_size));
		read_bytes(chunk.data(), static_cast<std::uint32_t>(bytes));
	}

	void Q3dLoader::load_vertices(const Header &header, VertexTool &tool)
	{
		// Without vertices the buffers hold no memory and the record size may be anything.
		if (header.vertex_count == 0)
		{
			return;
		}
		const auto fields = get_vertex_fields(header.vertex_options);
		const auto fields_size = get_fields_size(fields);
		std::vector<FieldTarget> targets;
		std::size_t written = 0;
		// On a big-endian host the floats need their bytes reordered, which only copy_carrying
		// does, through load_u32.
		bool carried = std::endian::native != std::endian::little;
		for (const auto &field : fields)
		{
			FieldTarget target{field};
			target.element = tool.find_element(field.semantic);
			if (target.element != nullptr)
			{
				target.base = tool.get_buffers()[target.element->buffer]->get_data() +
					target.element->offset;
				target.stride = tool.get_strides()[target.element->buffer];
				const int floats = get_float_count(target.element->type);
				// An element wider than its field, such as float4 for a three-float position, gets
				// 0 here. A float2 for the same field gets 2 and simply drops z.
				target.direct_floats = !field.colour && floats <= field.components ? floats : 0;
				// One such element sends the whole mesh through copy_carrying, as its missing
				// components depend on the fields before it.
				carried = carried || target.direct_floats == 0;
				++written;
			}
			targets.push_back(target);
		}
		// With the default format and options 0x01, only two of the three elements are found, so
		// the normals come out as 0.
		if (written < tool.get_elements().size())
		{
			// The file does not supply every attribute of the format: give the rest defined bytes.
			for (const auto &buffer : tool.get_buffers())
			{
				// memset requires a valid pointer even for zero bytes, so empty buffers are passed
				// over.
				if (buffer->get_size() != 0)
				{
					std::memset(buffer->get_data(), 0, buffer->get_size());
				}
			}
		}

		// Records of 32 bytes go 8192 to a chunk. A record larger than a chunk makes the quotient
		// 0; the max then takes one at a time, so the loop still advances.
		const std::uint32_t per_chunk = std::max<std::uint32_t>(1, chunk_bytes / header.vertex_size);
		std::vector<std::uint8_t> chunk;
		// Declared outside the loop so that carried components pass from one chunk to the next and
		// the result does not depend on the chunk size.
		Vec4 value(0.0f, 0.0f, 0.0f, 0.0f);
		for (std::uint32_t first = 0; first < header.vertex_count; first += per_chunk)
		{
			const std::uint32_t count = std::min(per_chunk, header.vertex_count - first);
			read_records(header.vertex_offset, header.vertex_size, fields_size, first, count, chunk);
			if (carried)
			{
				copy_carrying(targets, chunk.data(), header.vertex_size, first, count, value);
			}
			else
			{
				copy_direct(targets, chunk.data(), header.vertex_size, first, count);
			}
		}
	}

	void Q3dLoader::load_indices(const Header &header, MemoryBuffer &index_buffer)
	{
		if (header.index_count == 0)
		{
			return;
		}
		const bool wide = uses_32_bit_indices(header.vertex_count);
		if (wide && header.index_size == index_record_size &&
			std::endian::native == std::endian::little)
		{
			// The records are the buffer's own layout: read them in place, a chunk at a time so
			// that each is checked while it is still in the cache.
			const std::uint32_t per_chunk = chunk_bytes / index_record_size;
			set_position(header.index_offset);
			for (std::uint32_t first = 0; first < header.index_count; first += per_chunk)
			{
				const std::uint32_t count = std::min(per_chunk, header.index_count - first);
				std::uint8_t *out = index_buffer.get_data() + static_cast<std::size_t>(first) * 4;
				read_bytes(out, count * index_record_size);
				check_indices(header, first, count, out);
			}
			return;
		}
		const std::uint32_t per_chunk = std::max<std::uint32_t>(1, chunk_bytes / header.index_size);
		// For 16-bit indices the upper half is dropped before the check, so that the value tested
		// is the one stored: 65538 counts as 2.
		const std::uint32_t mask = wide ? 0xFFFFFFFF : 0xFFFF;
		std::vector<std::uint8_t> chunk;
		std::vector<std::uint32_t> values;
		for (std::uint32_t first = 0; first < header.index_count; first += per_chunk)
		{
			const std::uint32_t count = std::min(per_chunk, header.index_count - first);
			read_records(header.index_offset, header.index_size, index_record_size, first, count,
				chunk);
			values.resize(count);
			for (std::uint32_t r = 0; r < count; ++r)
			{
				values[r] = load_u32(chunk.data() + static_cast<std::size_t>(r) * header.index_size) & mask;
			}
			check_indices(header, first, count,
				reinterpret_cast<const std::uint8_t *>(values.data()));
			if (wide)
			{
				std::memcpy(index_buffer.get_data() + static_cast<std::size_t>(first) * 4, values.data(),
					static_cast<std::size_t>(count) * 4);
				continue;
			}
			auto *out = index_buffer.get_data() + static_cast<std::size_t>(first) * 2;
			for (std::uint32_t r = 0; r < count; ++r)
			{
				// Loses nothing, as the mask has already cut the value to 16 bits.
				const auto narrow = static_cast<std::uint16_t>(values[r]);
				std::memcpy(out + 2 * r, &narrow, 2);
			}
		}
	}

	// indices points at the chunk's first value; first only turns a place in the chunk into the
	// place in the whole block for the message.
	void Q3dLoader::check_indices(const Header &header, std::uint32_t first, std::uint32_t count,
		const std::uint8_t *indices) const
	{
		auto index_at = [indices](std::uint32_t r) {
			std::uint32_t index;
			// Copied out because a byte pointer promises no alignment for a 32-bit read.
			std::memcpy(&index, indices + static_cast<std::size_t>(r) * 4, 4);
			return index;
		};
		// Branch-free, so that the scan vectorises; the slow search runs only for a bad file.
		std::uint32_t bad = 0;
		for (std::uint32_t r = 0; r < count; ++r)
		{
			bad |= static_cast<std::uint32_t>(index_at(r) >= header.vertex_count);
		}
		if (bad == 0)
		{
			return;
		}
		std::uint32_t r = 0;
		// Needs no bound: bad being set proves that some index in the chunk ends the loop.
		while (index_at(r) < header.vertex_count)
		{
			++r;
		}
		throw io_error(format_message(L"File '%1%' has index %2% at position %3%, but only %4% "
									  L"vertices.",
						   get_name(), index_at(r), first + r, header.vertex_count));
	}

	void Q3dLoader::load_sub_meshes(const Header &header, SubMeshes &sub_meshes)
	{
		sub_meshes.clear();
		// check_block has shown that the file holds this many records of at least 172 bytes, which
		// bounds the reservation.
		sub_meshes.reserve(header.sub_mesh_count);
		for (std::uint32_t i = 0; i < header.sub_mesh_count; ++i)
		{
			// Each record is sought from the block's start, so padding after its 172 bytes is
			// skipped.
			set_position(static_cast<std::uint32_t>(
				header.sub_mesh_offset + static_cast<std::uint64_t>(i) * header.sub_mesh_size));
			SubMesh sub_mesh;
			sub_mesh.flag = (read_uint32() & 0x01) != 0;
			sub_mesh.material = get_name_path() + read_string(material_name_size);
			for (int c = 0; c < 3; ++c)
			{
				sub_mesh.bounding_box.min[c] = read_float() - box_widening;
			}
			for (int c = 0; c < 3; ++c)
			{
				sub_mesh.bounding_box.max[c] = read_float() + box_widening;
			}
			sub_mesh.min_index = read_uint32();
			sub_mesh.max_index = read_uint32();
			sub_mesh.offset = read_uint32();
			sub_mesh.count = read_uint32();
			// In 32 bits, an offset of 4294967295 with a count of 2 would wrap to 1 and pass.
			if (static_cast<std::uint64_t>(sub_mesh.offset) + sub_mesh.count > header.index_count)
			{
				throw io_error(format_message(L"File '%1%' has sub-mesh %2% with %3% indices from "
											  L"index %4%, but only %5% indices.",
								   get_name(), i, sub_mesh.count, sub_mesh.offset, header.index_count));
			}
			sub_meshes.push_back(std::move(sub_mesh));
		}
	}
}
