// The mesh file loader: the file read into a vertex tool of one of several vertex formats (the
// default one, fewer and more attributes than the file holds, converted types, several buffers),
// or loaded as the engine does it, by a memory mesh from the file system. What comes out must keep
// the loader's promises: buffers of the vertex count, indices that name vertices, sub-meshes
// inside the index buffer.
//
// Input: one byte picks the vertex format or the memory mesh, the rest is the file.

#include "support/fuzz_setup.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/mesh/q3d_loader.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"

#include <cstring>

using namespace loamwick;

namespace
{
	using S = VertexElementSemanticType;
	using T = VertexElementType;

	VertexElements prepared(VertexElements elements)
	{
		VertexElementUtil::prepare(elements);
		return elements;
	}

	const std::vector<VertexElements> &formats()
	{
		static const std::vector<VertexElements> all = {
			Q3dLoader::get_default_format(),
			prepared({{S::position, T::float3}}),
			prepared({{S::position, T::float4}, {S::normal, T::float3}, {S::tangent, T::float3},
				{S::texture_coordinate_0, T::float2}, {S::texture_coordinate_1, T::float2},
				{S::color, T::ubyte4}, {S::secondary_color, T::ubyte4}}),
			prepared({{S::position, T::float3, 0}, {S::normal, T::short4, 1},
				{S::texture_coordinate_0, T::short2, 2}, {S::color, T::float4, 1}}),
			prepared({{S::position, T::float1}, {S::texture_coordinate_0, T::float1},
				{S::normal, T::ubyte4}, {S::terrain, T::ubyte4}}),
		};
		return all;
	}

	void check(bool promise)
	{
		if (!promise)
		{
			__builtin_trap();
		}
	}

	std::uint32_t index_at(const MemoryBuffer &indices, std::size_t i, std::uint32_t vertex_count)
	{
		if (uses_32_bit_indices(vertex_count))
		{
			std::uint32_t value;
			std::memcpy(&value, indices.get_data() + i * 4, 4);
			return value;
		}
		std::uint16_t value;
		std::memcpy(&value, indices.get_data() + i * 2, 2);
		return value;
	}

	void check_output(const VertexTool &tool, const MemoryBuffer &indices,
		const SubMeshes &sub_meshes)
	{
		const std::uint32_t vertex_count = tool.get_vertex_count();
		for (std::size_t b = 0; b < tool.get_buffers().size(); ++b)
		{
			const auto &buffer = *tool.get_buffers()[b];
			check(buffer.get_size() == std::size_t{vertex_count} * tool.get_strides()[b]);
			fuzz::touch(buffer.get_data(), buffer.get_size());
		}
		fuzz::touch(indices.get_data(), indices.get_size());
		const std::size_t index_count = indices.get_size() / get_index_size(vertex_count);
		for (std::size_t i = 0; i < index_count; ++i)
		{
			check(index_at(indices, i, vertex_count) < vertex_count);
		}
		for (const auto &sub_mesh : sub_meshes)
		{
			check(std::uint64_t{sub_mesh.offset} + sub_mesh.count <= index_count);
		}
		for (const auto &element : tool.get_elements())
		{
			for (std::uint32_t v = 0; v < vertex_count && v < 4; ++v)
			{
				tool.get_value(element.semantic, v);
			}
		}
	}

	void load_with_format(const VertexElements &format, std::span<const std::uint8_t> file)
	{
		Q3dLoader loader(std::make_shared<MemorySource>(L"meshes/fuzz.q3d", L"data/", file));
		VertexTool tool;
		MemoryBufferSharedPtr indices;
		SubMeshes sub_meshes;
		loader.load(format, tool, indices, sub_meshes);
		check(indices != nullptr);
		check_output(tool, *indices, sub_meshes);
	}

	void load_as_mesh(std::string_view file)
	{
		fuzz::Engine engine;
		engine.archive->add(L"meshes/fuzz.q3d", std::string(file));
		const auto mesh = engine.meshes->create_memory_mesh(L"fuzz");
		mesh->set_file_name(L"meshes/fuzz.q3d");
		mesh->use();
		const auto &indices = mesh->get_index_buffer();
		const std::size_t index_count =
			indices == nullptr ? 0 : indices->get_size() / mesh->get_index_bytes();
		for (const auto &sub_mesh : mesh->get_sub_meshes())
		{
			check(std::uint64_t{sub_mesh.offset} + sub_mesh.count <= index_count);
		}
		for (const auto &buffer : mesh->get_vertex_buffers())
		{
			fuzz::touch(buffer->get_data(), buffer->get_size());
		}
	}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::silence_logs();
	fuzz::init_fake_driver();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	if (size > 0xFFFFFFFFu)
	{
		return -1;
	}
	const fuzz::MemoryWatch watch(size);
	fuzz::Input input(data, size);
	const std::size_t choice = input.take_byte() % (formats().size() + 1);
	try
	{
		if (choice == formats().size())
		{
			load_as_mesh(input.rest());
		}
		else
		{
			load_with_format(formats()[choice], input.rest_bytes());
		}
	}
	catch (const ExtendedException &failure)
	{
		fuzz::refused(failure);
	}
	return 0;
}
