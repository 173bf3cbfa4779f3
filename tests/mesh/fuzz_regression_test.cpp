// Inputs found by the fuzz targets of fuzz/ that once crashed, hung or misbehaved, kept as cases.

#include "formats/q3d_writer.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/mesh/q3d_loader.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"

#include <gtest/gtest.h>

using namespace loamwick;

// No vertices: the vertex buffers hold no memory, and a record size of 0 is then allowed. The
// loader once stepped from their null data to each element's offset and divided by the record
// size.
TEST(FuzzRegression, MeshWithoutVerticesLoadsEmptyWhateverItsRecordSize)
{
	using S = VertexElementSemanticType;
	using T = VertexElementType;
	VertexElements wide{{S::position, T::float1}, {S::texture_coordinate_0, T::float1},
		{S::normal, T::ubyte4}, {S::terrain, T::ubyte4}};
	VertexElementUtil::prepare(wide);
	const VertexElements *formats[] = {&Q3dLoader::get_default_format(), &wide};
	for (const std::uint32_t record_size : {0u, 32u})
	{
		formats::Q3dFile file;
		file.override.vertex_size = record_size;
		for (const VertexElements *format : formats)
		{
			SCOPED_TRACE(record_size);
			Q3dLoader loader(std::make_shared<MemorySource>(L"meshes/empty.q3d", L"data/",
				formats::write_q3d(file)));
			VertexTool tool;
			MemoryBufferSharedPtr indices;
			SubMeshes sub_meshes;
			loader.load(*format, tool, indices, sub_meshes);
			EXPECT_EQ(tool.get_vertex_count(), 0u);
			EXPECT_EQ(tool.get_elements(), *format);
			ASSERT_NE(indices, nullptr);
			EXPECT_EQ(indices->get_size(), 0u);
			EXPECT_TRUE(sub_meshes.empty());
		}
	}
}
