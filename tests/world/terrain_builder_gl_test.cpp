/*
 * Builds terrain patches under an OpenGL context and checks what the buffer objects hold in the
 * shader and fixed-function layouts. In both tests prepare makes the buffers that patches share,
 * create_patch adds the patch's own stream, and read_back fetches the bytes for VertexTool to
 * decode. The shader build shares stream 0 and places a patch by transform and colour; the
 * fixed-function build shares stream 1 and writes final positions into stream 0.
 */
#include "height_map_image.hpp"
#include "world_test_support.hpp"

#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/mesh/hardware_mesh.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/world/terrain_builder.hpp"
#include "support/gl_context.hpp"

#include <gtest/gtest.h>

#include <cstring>

using namespace loamwick;
using test::HeightMapImage;

namespace
{
	using S = VertexElementSemanticType;
	using Pixel = std::pair<std::uint8_t, std::uint8_t>;

	// gtest constructs the members before it calls SetUp, so the builder exists before the entry
	// points are loaded; uploads have to wait for the test bodies.
	class TerrainBuilderGlTest : public test::GlTest
	{
	protected:
		void SetUp() override
		{
			test::GlTest::SetUp();
			init_opengl_extensions(&test::GlContext::get_proc_address);
		}

		/// Heights rise with x, alpha with y.
		TerrainBuilder builder{std::make_shared<HeightMapImage>(129, 129,
								   [](std::uint32_t x, std::uint32_t y) {
									   // Alpha 2 · 128 = 256 wraps to 0 in the last row, while the
									   // height byte peaks at 128 and fits.
									   return Pixel{static_cast<std::uint8_t>(x),
										   static_cast<std::uint8_t>(2 * y)};
								   }),
			32.0f};
		ResourceContext context;
	};

	GLint bound(GLenum binding)
	{
		// A query that fails leaves the value untouched, so -1 keeps it distinct from 0, which
		// means nothing is bound.
		GLint value = -1;
		glGetIntegerv(binding, &value);
		return value;
	}

	/// What the driver holds in the buffer object; the target stays bound as the engine bound it.
	std::shared_ptr<MemoryBuffer> read_back(GLenum target, const HardwareBuffer &buffer)
	{
		auto memory = std::make_shared<MemoryBuffer>(buffer.get_size());
		// Any target other than GL_ARRAY_BUFFER is taken for the element array target.
		const GLint previous =
			bound(target == GL_ARRAY_BUFFER ? GL_ARRAY_BUFFER_BINDING : GL_ELEMENT_ARRAY_BUFFER_BINDING);
		gl::glBindBuffer(target, buffer.get_id());
		gl::glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(buffer.get_size()), memory->get_data());
		gl::glBindBuffer(target, static_cast<GLuint>(previous));
		return memory;
	}
}

TEST_F(TerrainBuilderGlTest, ShaderBuildSharesTheGridAndCarriesTheOffsetInTheColour)
{
	const auto shared = builder.prepare(TerrainBuilder::BuildType::shader, 64, 4.0f);
	ASSERT_NE(shared.hardware_index_buffer, nullptr);
	ASSERT_NE(shared.hardware_vertices, nullptr);
	EXPECT_EQ(bound(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
	EXPECT_EQ(bound(GL_ARRAY_BUFFER_BINDING), 0);
	const auto indices = read_back(GL_ELEMENT_ARRAY_BUFFER, *shared.hardware_index_buffer);
	// 64 × 64 cells of two triangles make 64 · 64 · 6 = 24576 indices of two bytes.
	ASSERT_EQ(indices->get_size(), 24576u * 2);
	EXPECT_EQ(std::memcmp(indices->get_data(), shared.index_buffer->get_data(), indices->get_size()), 0);

	const auto patch = builder.create_patch(shared, 1, 0, &context);
	const auto mesh = std::dynamic_pointer_cast<HardwareMesh>(patch.mesh);
	ASSERT_NE(mesh, nullptr);
	ASSERT_EQ(mesh->get_vertex_buffers().size(), 2u);
	EXPECT_EQ(mesh->get_vertex_buffers()[0], shared.hardware_vertices);
	EXPECT_EQ(mesh->get_index_buffer(), shared.hardware_index_buffer);
	EXPECT_EQ(patch.transform, (TerrainBuilder::Transform{1, 0, 0, 64, 0, 1, 0, 0, 0, 0, 1, 0}));
	EXPECT_TRUE(patch.use_colour);
	// The patch's first pixel (64, 0), the height scale 32, and 4 texture repeats over 64 cells: 4
	// / 64 = 0.0625.
	EXPECT_EQ(patch.colour, Vec4(64, 0, 32, 0.0625f));
	const float scale = 0.003921569f * 32.0f;
	// Horizontally the box is local to the patch, since the transform adds the 64; the heights are
	// already scaled.
	EXPECT_TRUE(test::boxes_near(mesh->get_sub_meshes()[0].bounding_box, {{0, 0, 64 * scale}, {64, 64, 128 * scale}}));

	// Grid positions from 0 to 64 as plain shorts, the same for every patch.
	const VertexTool tool(mesh->get_elements(),
		{read_back(GL_ARRAY_BUFFER, *mesh->get_vertex_buffers()[0]),
			read_back(GL_ARRAY_BUFFER, *mesh->get_vertex_buffers()[1])},
		4225);
	EXPECT_EQ(tool.get_value(S::position, 0), Vec4(0, 0, 0, 1));
	EXPECT_EQ(tool.get_value(S::position, 4224), Vec4(64, 64, 0, 1));
	EXPECT_EQ(tool.get_value(S::position, 3 * 65 + 7), Vec4(7, 3, 0, 1));
	// The terrain data of pixel (64 + 7, 3) as bytes: L, 255 · nx′, 255 · ny′, A.
	const auto *terrain = tool.get_address(*tool.find_element(S::terrain), 3 * 65 + 7);
	const Vec4 &data = builder.get_vertex_data(71, 3);
	EXPECT_EQ(terrain[0], 71);
	// The cast truncates, so the expected bytes must be computed the same way: 0.5 · 255 = 127.5
	// becomes 127.
	EXPECT_EQ(terrain[1], static_cast<std::uint8_t>(data.y * 255.0));
	EXPECT_EQ(terrain[2], static_cast<std::uint8_t>(data.z * 255.0));
	EXPECT_EQ(terrain[3], 6);
}

TEST_F(TerrainBuilderGlTest, FixedFunctionBuildUploadsCompleteVertices)
{
	const auto shared = builder.prepare(TerrainBuilder::BuildType::fixed_function, 64, 4.0f);
	const auto patch = builder.create_patch(shared, 1, 1, &context);
	const auto mesh = std::dynamic_pointer_cast<HardwareMesh>(patch.mesh);
	ASSERT_NE(mesh, nullptr);
	EXPECT_FALSE(patch.use_colour);
	// The positions already contain the patch offset, so a translation here would apply it twice.
	EXPECT_EQ(patch.transform, (TerrainBuilder::Transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
	EXPECT_EQ(mesh->get_vertex_buffers()[1], shared.hardware_vertices);
	const VertexTool tool(mesh->get_elements(),
		{read_back(GL_ARRAY_BUFFER, *mesh->get_vertex_buffers()[0]),
			read_back(GL_ARRAY_BUFFER, *mesh->get_vertex_buffers()[1])},
		4225);
	const float scale = 0.003921569f * 32.0f;
	EXPECT_EQ(tool.get_value(S::position, 0), Vec4(64, 64, 64 * scale, 1));
	EXPECT_EQ(tool.get_value(S::position, 4224), Vec4(128, 128, 128 * scale, 1));
	EXPECT_EQ(tool.get_value(S::texture_coordinate_1, 4224), Vec4(4, 4, 0, 1));
	// Checked last so that errors raised by the read-backs count as well.
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
