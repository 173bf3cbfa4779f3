/*
 * Feeds q3d files built in memory to the loader and checks the vertices, indices and sub-meshes
 * that come out. A Q3dFile is filled in, sometimes spoiled through its overrides, turned into
 * bytes by write_q3d and read through a memory source. The cases cover the optional vertex fields,
 * the index width, record padding, block order and damaged headers. Two rules run through them: a
 * successful load replaces its three outputs completely, and a failed one leaves them untouched.
 */
#include "formats/q3d_writer.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/mesh/q3d_loader.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace loamwick;
using formats::Q3dFile;
using formats::Q3dVertex;

namespace
{
	using S = VertexElementSemanticType;
	using T = VertexElementType;

	// Holds the loader's three outputs together, since its load methods fill them through separate
	// reference parameters.
	struct Loaded
	{
		VertexTool tool;
		MemoryBufferSharedPtr indices;
		SubMeshes sub_meshes;
	};

	// The name matters beyond error messages: its directory is put in front of the material names.
	// A null format selects the loader's default layout, otherwise the vertices are stored in the
	// given one.
	Loaded load(const std::string &bytes, const std::wstring &name = L"meshes/house.q3d",
		const VertexElements *format = nullptr)
	{
		Loaded loaded;
		Q3dLoader loader(std::make_shared<MemorySource>(name, L"data/", bytes));
		if (format != nullptr)
		{
			loader.load(*format, loaded.tool, loaded.indices, loaded.sub_meshes);
		}
		else
		{
			loader.load(loaded.tool, loaded.indices, loaded.sub_meshes);
		}
		return loaded;
	}

	Q3dVertex vertex(float x, float y, float z)
	{
		Q3dVertex v;
		v.position = {x, y, z};
		v.normal = {0.0f, 1.0f, 0.0f};
		// Factors of 0.5 and 0.25 are exact in binary, so the small coordinates used here can be
		// compared without a tolerance.
		v.u = x * 0.5f;
		v.v = y * 0.25f;
		return v;
	}

	/// Three vertices, one triangle, one sub-mesh.
	Q3dFile triangle()
	{
		Q3dFile file;
		file.vertices = {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 2)};
		file.indices = {0, 1, 2};
		file.add_sub_mesh("wall.xml", 0, 3);
		return file;
	}

	std::vector<std::uint32_t> indices_of(const Loaded &loaded)
	{
		const auto &buffer = *loaded.indices;
		// The buffer does not record its own index width, so the loader's rule is repeated here: 2
		// bytes for up to 65535 vertices, 4 above that.
		const bool wide = loaded.tool.get_vertex_count() > 65535;
		std::vector<std::uint32_t> result;
		for (std::size_t at = 0; at < buffer.get_size(); at += wide ? 4 : 2)
		{
			// Starts at zero because a narrow index fills just two of the four bytes.
			std::uint32_t value = 0;
			std::memcpy(&value, buffer.get_data() + at, wide ? 4 : 2);
			result.push_back(value);
		}
		return result;
	}

	/// Every semantic the file can hold, as four floats each.
	VertexElements wide_format()
	{
		VertexElements format;
		std::uint32_t offset = 0;
		for (const auto s : {S::texture_coordinate_0, S::texture_coordinate_1, S::normal, S::tangent,
				 S::position, S::color, S::secondary_color})
		{
			format.emplace_back(s, T::float4, 0, offset);
			// Seven elements of 16 bytes make a vertex of 112 bytes. Four floats per element also
			// keep the components that the default format would drop.
			offset += 16;
		}
		return format;
	}
}

TEST(Q3dLoader, DefaultFormatTriangle)
{
	const auto loaded = load(write_q3d(triangle()));
	const auto &tool = loaded.tool;
	EXPECT_EQ(tool.get_elements(), Q3dLoader::get_default_format());
	ASSERT_EQ(tool.get_buffers().size(), 1u);
	EXPECT_EQ(tool.get_strides(), std::vector<std::uint32_t>{32});
	EXPECT_EQ(tool.get_vertex_count(), 3u);
	// Components that the stored type lacks are read back as 0, except w, which becomes 1. The two
	// texture coordinates therefore come back as (u, v, 0, 1).
	EXPECT_EQ(tool.get_value(S::position, 2), Vec4(0, 1, 2, 1));
	EXPECT_EQ(tool.get_value(S::normal, 1), Vec4(0, 1, 0, 1));
	EXPECT_EQ(tool.get_value(S::texture_coordinate_0, 1), Vec4(0.5f, 0, 0, 1));
	EXPECT_EQ(indices_of(loaded), (std::vector<std::uint32_t>{0, 1, 2}));
	EXPECT_EQ(loaded.indices->get_size(), 6u);

	ASSERT_EQ(loaded.sub_meshes.size(), 1u);
	const auto &sub_mesh = loaded.sub_meshes[0];
	EXPECT_EQ(sub_mesh.material, L"meshes/wall.xml");
	EXPECT_EQ(sub_mesh.offset, 0u);
	EXPECT_EQ(sub_mesh.count, 3u);
	EXPECT_EQ(sub_mesh.min_index, 0u);
	EXPECT_EQ(sub_mesh.max_index, 2u);
	EXPECT_FALSE(sub_mesh.flag);
	EXPECT_NE(test::read_file("infos.log").find("loading mesh 'meshes/house.q3d'\n"),
		std::string::npos);
}

TEST(Q3dLoader, OptionBitsPlaceTheFields)
{
	struct Case
	{
		std::uint8_t options;
		std::uint32_t record_size;
		std::uint32_t position_at;
	};
	// Without options a record is 8 bytes of texture coordinates, 12 of normal and 12 of position,
	// so position starts at 20. Bit 0x01 removes the normal, while 0x02 puts 12 more bytes and
	// 0x04 puts 8 more bytes before position. For 0x1E that is 20 + 12 + 8 = 40, and 8 further
	// bytes after position bring the record to 60.
	const Case cases[] = {{0x00, 32, 20}, {0x01, 20, 8}, {0x04, 40, 28}, {0x02, 44, 32},
		{0x1E, 60, 40}, {0x1F, 48, 28}};
	for (const auto &c : cases)
	{
		auto file = triangle();
		file.vertex_options = c.options;
		file.vertices[1].position = {7, 8, 9};
		EXPECT_EQ(formats::q3d_vertex_fields_size(c.options), c.record_size);
		const auto bytes = write_q3d(file);
		// Header offset 28, vertex_offset at header byte 8: the record of vertex 1 starts there.
		std::uint32_t vertex_offset;
		std::memcpy(&vertex_offset, bytes.data() + 28 + 8, 4);
		// Looks for x in the raw bytes first, which proves where the writer put it. The loader
		// check that follows then cannot pass through a matching mistake in both.
		float x;
		std::memcpy(&x, bytes.data() + vertex_offset + c.record_size + c.position_at, 4);
		EXPECT_EQ(x, 7.0f) << int(c.options);
		EXPECT_EQ(load(bytes).tool.get_value(S::position, 1), Vec4(7, 8, 9, 1)) << int(c.options);
	}
}

TEST(Q3dLoader, AllOptionalFieldsReachTheirSemantics)
{
	Q3dFile file;
	file.vertex_options = 0x1E;
	Q3dVertex v;
	v.u = 0.25f;
	v.v = 0.75f;
	v.u1 = 3;
	v.v1 = 4;
	v.normal = {0, 0, 1};
	v.tangent = {1, 0, 0};
	v.position = {5, 6, 7};
	v.color = {255, 0, 128, 255};
	v.secondary_color = {0, 51, 102, 0};
	file.vertices = {v, v};
	// The second vertex differs in u alone, so its other components show what is carried over from
	// the first.
	file.vertices[1].u = 9;
	const auto format = wide_format();
	const auto loaded = load(write_q3d(file), L"a.q3d", &format);
	const auto &tool = loaded.tool;
	EXPECT_EQ(tool.get_value(S::normal, 0), Vec4(0, 0, 1, 0));
	EXPECT_EQ(tool.get_value(S::tangent, 0), Vec4(1, 0, 0, 0));
	EXPECT_EQ(tool.get_value(S::position, 0), Vec4(5, 6, 7, 0));
	EXPECT_EQ(tool.get_value(S::texture_coordinate_1, 0), Vec4(3, 4, 0, 0));
	// Colour bytes are multiplied by 0.003921569, about 1 / 255: 128 becomes 0.5019608.
	EXPECT_EQ(tool.get_value(S::color, 0), Vec4(1.0f, 0.0f, 0.5019608f, 1.0f));
	EXPECT_EQ(tool.get_value(S::secondary_color, 0), Vec4(0.0f, 51 * 0.003921569f, 102 * 0.003921569f, 0.0f));
	// One value is carried through the loop: the first field of vertex 1 keeps z and w of the
	// last field of vertex 0, its secondary colour.
	EXPECT_EQ(tool.get_value(S::texture_coordinate_0, 0), Vec4(0.25f, 0.75f, 0.0f, 0.0f));
	EXPECT_EQ(tool.get_value(S::texture_coordinate_0, 1), Vec4(9.0f, 0.75f, 102 * 0.003921569f, 0.0f));

	// The default format drops what it has no place for.
	EXPECT_EQ(load(write_q3d(file)).tool.get_value(S::position, 0), Vec4(5, 6, 7, 1));
}

TEST(Q3dLoader, FormatElementsTheFileLacksAreZero)
{
	auto file = triangle();
	file.vertex_options = 0x01;
	const auto loaded = load(write_q3d(file));
	// The file has no normals, so the element is filled with zeros. The w of 1 comes from reading
	// a float3 element and is not stored.
	EXPECT_EQ(loaded.tool.get_value(S::normal, 2), Vec4(0, 0, 0, 1));
	EXPECT_EQ(loaded.tool.get_value(S::position, 2), Vec4(0, 1, 2, 1));
}

TEST(Q3dLoader, IndexWidthFollowsVertexCount)
{
	for (const std::uint32_t vertex_count : {65535u, 65536u})
	{
		Q3dFile file;
		file.vertices.resize(vertex_count);
		file.indices = {vertex_count - 1, 70000, 1};
		if (vertex_count == 65536)
		{
			// Wide indices are stored in full, so 70000 would be refused here. It is replaced by
			// 65535, the last vertex.
			file.indices[1] = 65535;
		}
		const auto loaded = load(write_q3d(file));
		if (vertex_count == 65535)
		{
			// 70000 − 65536: only the low 16 bits are kept.
			EXPECT_EQ(indices_of(loaded), (std::vector<std::uint32_t>{65534, 4464, 1}));
			EXPECT_EQ(loaded.indices->get_size(), 6u);
		}
		else
		{
			EXPECT_EQ(indices_of(loaded), (std::vector<std::uint32_t>{65535, 65535, 1}));
			EXPECT_EQ(loaded.indices->get_size(), 12u);
		}
	}
}

TEST(Q3dLoader, WideIndicesAreCheckedInEveryChunk)
{
	// More indices than one read takes at a time, with and without padded records.
	Q3dFile file;
	file.vertices.resize(65536);
	file.indices.assign(100000, 65535);
	for (const std::uint32_t padding : {0u, 4u})
	{
		file.index_padding = padding;
		// Restores the index that the previous round set to 65536. Without this the second round
		// would fail before it reached its own check.
		file.indices[99999] = 65535;
		const auto loaded = load(write_q3d(file));
		EXPECT_EQ(loaded.indices->get_size(), 400000u);
		EXPECT_EQ(indices_of(loaded)[99999], 65535u);

		// The first value out of range, placed last of 100000, so a check that stopped after an
		// early chunk would miss it.
		file.indices[99999] = 65536;
		try
		{
			load(write_q3d(file), L"wide.q3d");
			ADD_FAILURE() << padding;
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_description(),
				L"File 'wide.q3d' has index 65536 at position 99999, but only 65536 vertices.");
		}
	}
}

TEST(Q3dLoader, SubMeshRecords)
{
	auto file = triangle();
	file.sub_meshes.clear();
	auto &first = file.add_sub_mesh("wall.xml", 0, 3);
	first.box_min = {0, 0, 0};
	first.box_max = {1, 1, 1};
	// Every bit except the lowest is set, and the flag must still be false: it depends on that one
	// bit.
	first.options = 0xFFFFFFFE;
	// The record's name field holds 128 bytes. A longer name is cut there, and reading must stop
	// at the end of the field because no terminating zero fits. Zero indices starting at 3, the
	// very end, are accepted.
	file.add_sub_mesh(std::string(128, 'm') + "cut", 3, 0).options = 1;
	file.add_sub_mesh("mat\xc3\xa9rial\0ignored", 1, 2);
	// The call above took its name from a literal, which ends at the first zero. Here the length
	// is explicit: 9 bytes of UTF-8 name, the zero and the 7 bytes of ignored make 17. The loader
	// must stop at the zero.
	file.sub_meshes[2].material = std::string("mat\xc3\xa9rial\0ignored", 17);

	auto loaded = load(write_q3d(file));
	ASSERT_EQ(loaded.sub_meshes.size(), 3u);
	const auto &box = loaded.sub_meshes[0].bounding_box;
	EXPECT_EQ(box.min, Vec3(-0.00001f, -0.00001f, -0.00001f));
	EXPECT_EQ(box.max, Vec3(1.00001f, 1.00001f, 1.00001f));
	EXPECT_FALSE(loaded.sub_meshes[0].flag);
	EXPECT_TRUE(loaded.sub_meshes[1].flag);
	EXPECT_EQ(loaded.sub_meshes[1].material, L"meshes/" + std::wstring(128, L'm'));
	EXPECT_EQ(loaded.sub_meshes[2].material, L"meshes/mat\u00e9rial");
	EXPECT_EQ(loaded.sub_meshes[2].offset, 1u);
	EXPECT_EQ(loaded.sub_meshes[2].count, 2u);

	// The directory reaches up to the last slash of either kind and is kept as written. A name
	// without one leaves the material as it is.
	EXPECT_EQ(load(write_q3d(file), L"house.q3d").sub_meshes[0].material, L"wall.xml");
	EXPECT_EQ(load(write_q3d(file), L"a\\b/c\\house.q3d").sub_meshes[0].material,
		L"a\\b/c\\wall.xml");
}

TEST(Q3dLoader, RecordSizesAndBlockOrderAreTheFilesChoice)
{
	auto plain = triangle();
	plain.sub_meshes[0].options = 1;
	auto padded = plain;
	// Odd padding puts records at unaligned positions, an index record for example taking 4 + 3 =
	// 7 bytes. The loader has to step by the sizes stated in the header and not by those of the
	// fields.
	padded.vertex_padding = 13;
	padded.index_padding = 3;
	padded.sub_mesh_padding = 28;
	padded.header_last = true;
	// Adds a field that the default format has no place for, so the loaded vertices must still
	// equal the plain ones.
	padded.vertex_options = 0x08;
	const auto a = load(write_q3d(plain));
	const auto b = load(write_q3d(padded));
	for (std::uint32_t i = 0; i < 3; ++i)
	{
		for (const auto s : {S::position, S::normal, S::texture_coordinate_0})
		{
			EXPECT_EQ(a.tool.get_value(s, i), b.tool.get_value(s, i));
		}
	}
	EXPECT_EQ(indices_of(a), indices_of(b));
	ASSERT_EQ(b.sub_meshes.size(), 1u);
	EXPECT_EQ(b.sub_meshes[0].material, a.sub_meshes[0].material);
	EXPECT_TRUE(b.sub_meshes[0].flag);
	EXPECT_EQ(b.sub_meshes[0].bounding_box.max, a.sub_meshes[0].bounding_box.max);

	// The last record's padding may be missing from the file.
	padded.header_last = false;
	auto bytes = write_q3d(padded);
	// With no indices and no sub-meshes left, the vertex block is the last in the file, so the 13
	// bytes cut off below are the last vertex's padding.
	padded.sub_meshes.clear();
	padded.indices.clear();
	bytes = write_q3d(padded);
	bytes.resize(bytes.size() - padded.vertex_padding);
	EXPECT_EQ(load(bytes).tool.get_value(S::position, 2), Vec4(0, 1, 2, 1));
}

TEST(Q3dLoader, EmptyMeshHasOneEmptyBuffer)
{
	const auto loaded = load(write_q3d(Q3dFile{}));
	// Even without vertices there is one buffer, of size 0, so code that takes the first buffer
	// still finds one.
	ASSERT_EQ(loaded.tool.get_buffers().size(), 1u);
	EXPECT_EQ(loaded.tool.get_buffers()[0]->get_size(), 0u);
	EXPECT_EQ(loaded.indices->get_size(), 0u);
	EXPECT_TRUE(loaded.sub_meshes.empty());
}

TEST(Q3dLoader, ReplacesTheOutputs)
{
	Loaded loaded = load(write_q3d(triangle()));
	Q3dLoader loader(std::make_shared<MemorySource>(L"empty.q3d", L"", write_q3d(Q3dFile{})));
	// The outputs still hold the triangle. The empty file has to clear them and not add to them.
	loader.load(loaded.tool, loaded.indices, loaded.sub_meshes);
	EXPECT_EQ(loaded.tool.get_vertex_count(), 0u);
	EXPECT_EQ(loaded.indices->get_size(), 0u);
	EXPECT_TRUE(loaded.sub_meshes.empty());
}

TEST(Q3dLoader, HostileFilesFailCleanly)
{
	struct Case
	{
		const char *name;
		std::function<void(Q3dFile &)> spoil;
		// An empty message means that the wording is not compared; the type and the file name
		// still are.
		std::wstring message;
	};
	const Case cases[] = {
		{"wrong magic", [](Q3dFile &f) { f.magic = {'q', '3', 'd', 'y'}; },
			L"File 'bad.q3d' has wrong magic number."},
		{"four billion vertices", [](Q3dFile &f) { f.override.vertex_count = 0xFFFFFFFF; },
			L"File 'bad.q3d' of 529 bytes is too small for its 4294967295 vertex records of 32 "
			L"bytes at offset 65."},
		{"vertex records overlapping",
			[](Q3dFile &f) {
				f.override.vertex_count = 0xFFFFFFFF;
				// With records of 0 bytes any count would fit into the file. The record size
				// therefore has to be checked against the fields as well as the block against the
				// file's length.
				f.override.vertex_size = 0;
			},
			L"File 'bad.q3d' has vertex records of 0 bytes, but their fields need 32 bytes."},
		{"vertex block beyond the end", [](Q3dFile &f) { f.override.vertex_offset = 500; },
			L"File 'bad.q3d' of 529 bytes is too small for its 3 vertex records of 32 bytes at "
			L"offset 500."},
		{"index offset wrapping", [](Q3dFile &f) { f.override.index_offset = 0xFFFFFFFC; },
			L"File 'bad.q3d' of 529 bytes is too small for its 6 index records of 4 bytes at "
			L"offset 4294967292."},
		{"index records too short", [](Q3dFile &f) { f.override.index_size = 2; },
			L"File 'bad.q3d' has index records of 2 bytes, but their fields need 4 bytes."},
		{"sub-mesh count", [](Q3dFile &f) { f.override.sub_mesh_count = 1000000; },
			L"File 'bad.q3d' of 529 bytes is too small for its 1000000 sub-mesh records of 172 "
			L"bytes at offset 185."},
		{"index beyond the vertices", [](Q3dFile &f) { f.indices[4] = 3; },
			L"File 'bad.q3d' has index 3 at position 4, but only 3 vertices."},
		{"index beyond the vertices after truncation",
			[](Q3dFile &f) {
				// The low 16 bits of 65537 are 1, a valid vertex, so position 1 passes. At
				// position 5, 65543 is cut to 7, and that stored value is the one checked and
				// reported.
				f.indices[1] = 65536 + 1;
				f.indices[5] = 65536 + 7;
			},
			L"File 'bad.q3d' has index 7 at position 5, but only 3 vertices."},
		{"sub-mesh beyond the indices", [](Q3dFile &f) { f.sub_meshes[1].count = 4; },
			L"File 'bad.q3d' has sub-mesh 1 with 4 indices from index 3, but only 6 indices."},
		{"sub-mesh offset wrapping",
			[](Q3dFile &f) {
				// In 32 bits the sum 4294967295 + 2 would wrap to 1 and look as if it fitted the 6
				// indices.
				f.sub_meshes[0].offset = 0xFFFFFFFF;
				f.sub_meshes[0].count = 2;
			},
			L"File 'bad.q3d' has sub-mesh 0 with 2 indices from index 4294967295, but only 6 "
			L"indices."},
		{"header beyond the end", [](Q3dFile &f) { f.override.header_offset = 500; }, L""},
	};
	for (const auto &c : cases)
	{
		auto file = triangle();
		file.indices = {0, 1, 2, 2, 1, 0};
		file.add_sub_mesh("other.xml", 3, 3);
		c.spoil(file);
		const auto bytes = write_q3d(file);
		// Vertices start at 65 and take 3 · 32 bytes up to 161, six indices reach 185, and two
		// sub-mesh records of 172 bytes end at 529. The spoiling changes values but never this
		// length, which the expected messages quote.
		ASSERT_EQ(bytes.size(), 529u) << c.name;

		Loaded kept = load(write_q3d(triangle()));
		// A second reference to the old buffer, so the check after the failure can tell whether it
		// is still the same object and not just an equal one.
		const auto kept_indices = kept.indices;
		Q3dLoader loader(std::make_shared<MemorySource>(L"bad.q3d", L"", bytes));
		try
		{
			loader.load(kept.tool, kept.indices, kept.sub_meshes);
			ADD_FAILURE() << c.name << " loaded";
		}
		catch (const ExtendedException &e)
		{
			EXPECT_EQ(e.get_type(), static_cast<int>(ExtendedExceptionType::io_error)) << c.name;
			if (!c.message.empty())
			{
				EXPECT_EQ(e.get_description(), c.message) << c.name;
			}
			EXPECT_NE(e.get_description().find(L"'bad.q3d'"), std::wstring::npos) << c.name;
		}
		// A failed load leaves the outputs as they were.
		EXPECT_EQ(kept.tool.get_vertex_count(), 3u) << c.name;
		EXPECT_EQ(kept.indices, kept_indices) << c.name;
		EXPECT_EQ(kept.sub_meshes.size(), 1u) << c.name;
	}
	// The failures are reported through the exceptions alone, with nothing written as a warning or
	// an error.
	EXPECT_EQ(test::read_file("warnings.log"), "");
	EXPECT_EQ(test::read_file("errors.log"), "");
}
