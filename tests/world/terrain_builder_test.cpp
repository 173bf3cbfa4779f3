/*
 * Checks the terrain builder on the CPU side, without creating an OpenGL context. Generated height
 * maps go in, and the tests follow them through the stages: patch counts, the normals and vertex
 * data computed per pixel, the choice of build, the shared index buffer and finally a complete
 * memory patch. Expected values are derived from the pixel functions, with 0.003921569 (1 / 255)
 * turning a byte into a fraction. Rejected images and patch sizes are compared by their full
 * failure text.
 */
#include "height_map_image.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/resource/quality_settings.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/world/terrain_builder.hpp"

#include "world_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace loamwick;
using test::failure_of;
using test::HeightMapImage;

namespace
{
	using S = VertexElementSemanticType;
	using Pixel = std::pair<std::uint8_t, std::uint8_t>;

	// The buffer must hold an even number of bytes: the vector is sized by half of them, but the
	// copy takes them all. Copying avoids reading the raw bytes through a pointer of another type.
	std::vector<std::uint16_t> indices_of(const MemoryBuffer &buffer)
	{
		std::vector<std::uint16_t> indices(buffer.get_size() / 2);
		std::memcpy(indices.data(), buffer.get_data(), buffer.get_size());
		return indices;
	}

}

TEST(TerrainBuilder, CountsTheWholePatchesThatShareTheirBorders)
{
	struct Case
	{
		std::uint32_t width;
		std::uint32_t height;
		std::uint32_t x;
		std::uint32_t y;
	};
	// Neighbouring patches share a row of pixels, so n patches need 64 · n + 1 of them: 129 gives
	// 128 / 64 = 2, while 128 gives only 1. Size 0 must give 0 too, although subtracting 1 from an
	// unsigned 0 would wrap around.
	const Case cases[] = {{129, 129, 2, 2}, {128, 128, 1, 1}, {65, 65, 1, 1}, {64, 64, 0, 0},
		{257, 65, 4, 1}, {1, 1, 0, 0}, {0, 0, 0, 0}};
	for (const auto &c : cases)
	{
		const auto image = std::make_shared<HeightMapImage>(c.width, c.height,
			[](std::uint32_t, std::uint32_t) { return Pixel{0, 0}; });
		const TerrainBuilder builder(image, 32.0f);
		EXPECT_EQ(builder.get_patch_count_x(64), c.x) << c.width;
		EXPECT_EQ(builder.get_patch_count_y(64), c.y) << c.height;
	}
}

TEST(TerrainBuilder, GivesAFlatMapUpwardNormals)
{
	const TerrainBuilder builder(HeightMapImage::flat(9, 77), 32.0f);
	// The loops include the border pixels, which have fewer neighbours to take a normal from.
	for (std::uint32_t y = 0; y < 9; ++y)
	{
		for (std::uint32_t x = 0; x < 9; ++x)
		{
			EXPECT_EQ(builder.get_normal(x, y), Vec3(0, 0, 1)) << x << ", " << y;
			const Vec4 &data = builder.get_vertex_data(x, y);
			// The stored height is the plain fraction 77 / 255, about 0.302, without the height
			// scale of 32. Normal components are shifted so that zero is stored as 0.5.
			EXPECT_FLOAT_EQ(data.x, 77 * 0.003921569f);
			EXPECT_FLOAT_EQ(data.y, 0.5f);
			EXPECT_FLOAT_EQ(data.z, 0.5f);
			EXPECT_FLOAT_EQ(data.w, 255 * 0.003921569f);
		}
	}
}

TEST(TerrainBuilder, LeansNormalsAwayFromTheSlope)
{
	// Rising along x only: every triangle's normal is (−d, 0, 1) normalised, d the rise per pixel.
	const auto along_x = std::make_shared<HeightMapImage>(
		12, 10, [](std::uint32_t x, std::uint32_t) { return Pixel{static_cast<std::uint8_t>(10 * x), 255}; });
	const TerrainBuilder builder(along_x, 32.0f);
	// About 1.255, which makes the expected normal roughly (-0.782, 0, 0.623).
	const float d = 10 * 0.003921569f * 32.0f;
	// Only inner pixels are compared, x from 1 to 10 and y from 1 to 8, so each one has neighbours
	// on all sides.
	for (std::uint32_t y = 1; y < 9; ++y)
	{
		for (std::uint32_t x = 1; x < 11; ++x)
		{
			const Vec3 &n = builder.get_normal(x, y);
			EXPECT_NEAR(n.x, -d / std::sqrt(1 + d * d), 1e-6f);
			EXPECT_NEAR(n.y, 0.0f, 1e-6f);
			EXPECT_NEAR(n.z, 1 / std::sqrt(1 + d * d), 1e-6f);
			// A negative component is stored below 0.5, the value that stands for zero.
			EXPECT_LT(builder.get_vertex_data(x, y).y, 0.5f);
			EXPECT_NEAR(builder.get_vertex_data(x, y).z, 0.5f, 1e-6f);
		}
	}
	// Rising along y leans towards −y.
	const auto along_y = std::make_shared<HeightMapImage>(
		5, 5, [](std::uint32_t, std::uint32_t y) { return Pixel{static_cast<std::uint8_t>(40 * y), 0}; });
	// The normal is copied because the builder is a temporary that is gone after this statement.
	const Vec3 n = TerrainBuilder(along_y, 32.0f).get_normal(2, 2);
	EXPECT_LT(n.y, 0.0f);
	EXPECT_NEAR(n.x, 0.0f, 1e-6f);
}

TEST(TerrainBuilder, AddressesRowsByTheImagesRowSize)
{
	// Width 129 pads each row of 258 bytes to 260; packed addressing would shear the map.
	for (const std::uint32_t alignment : {1u, 4u, 8u})
	{
		const auto image = std::make_shared<HeightMapImage>(129, 3, [](std::uint32_t x, std::uint32_t y) {
			// The largest value is 128 + 60 · 2 = 248, so no height wraps and neighbouring pixels
			// always differ. With rows of 260 bytes, packed addressing would start row 2 four
			// bytes early and read heights that are off by two.
			return Pixel{static_cast<std::uint8_t>(x + 60 * y), static_cast<std::uint8_t>(y)};
		}, alignment);
		const TerrainBuilder builder(image, 1.0f);
		for (const std::uint32_t y : {0u, 1u, 2u})
		{
			for (const std::uint32_t x : {0u, 1u, 64u, 128u})
			{
				const std::uint8_t l = static_cast<std::uint8_t>(x + 60 * y);
				EXPECT_FLOAT_EQ(builder.get_vertex_data(x, y).x, l * 0.003921569f)
					<< alignment << ": " << x << ", " << y;
				EXPECT_FLOAT_EQ(builder.get_vertex_data(x, y).w, y * 0.003921569f);
			}
		}
	}
}

TEST(TerrainBuilder, RefusesImagesThatAreNotLuminanceAndAlphaBytes)
{
	// Each case starts from a valid 4 × 4 image and spoils one property, so the failure can only
	// come from that one.
	auto rgba = HeightMapImage::flat(4);
	rgba->format = GL_RGBA;
	auto floats = HeightMapImage::flat(4);
	floats->type = GL_FLOAT;
	auto short_data = HeightMapImage::flat(4);
	// The full image has 4 · 4 · 2 = 32 bytes; cutting one leaves the 31 in the message.
	short_data->cut = 1;
	const std::pair<std::shared_ptr<HeightMapImage>, std::wstring> cases[] = {
		{rgba, L"invalid_parameter: Can`t build terrain from an image of format 6408 and type 5121, "
			   L"because a height map holds one luminance and one alpha byte per pixel."},
		{floats, L"invalid_parameter: Can`t build terrain from an image of format 6410 and type "
				 L"5126, because a height map holds one luminance and one alpha byte per pixel."},
		{short_data, L"invalid_parameter: Can`t build terrain from 31 bytes of image data for <4, 4> "
					 L"pixels."},
	};
	for (const auto &[image, failure] : cases)
	{
		EXPECT_EQ(failure_of([&] { TerrainBuilder(image, 32.0f); }), failure);
	}
}

TEST(TerrainBuilder, BuildsTheSharedIndexBuffer)
{
	// The argument counts vertices per side, not cells: 3 gives 2 × 2 cells. A cell whose first
	// vertex is i yields i, i + 1, i + 3 and i + 1, i + 4, i + 3, counter-clockwise seen from
	// above.
	EXPECT_EQ(indices_of(*TerrainBuilder::create_index_buffer(3)),
		(std::vector<std::uint16_t>{0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4, 3, 4, 6, 4, 7, 6, 4, 5, 7, 5,
			8, 7}));
	const auto indices = indices_of(*TerrainBuilder::create_index_buffer(65));
	ASSERT_EQ(indices.size(), 24576u);
	EXPECT_EQ(std::vector<std::uint16_t>(indices.begin(), indices.begin() + 6),
		(std::vector<std::uint16_t>{0, 1, 65, 1, 66, 65}));
	// The last triangle ends at the first vertex of its cell plus one row: 63 · 65 + 63 + 65 =
	// 4223, one before the last vertex 4224.
	EXPECT_EQ(indices.back(), 65 * 65 - 1 - 1);
}

TEST(TerrainBuilder, ChoosesTheBuildFromTheQualitySettings)
{
	struct Case
	{
		bool buffer_objects;
		MaterialQualityType quality;
		bool shaders;
		TerrainBuilder::BuildType build;
	};
	using B = TerrainBuilder::BuildType;
	using Q = MaterialQualityType;
	// Buffer objects are decisive: without them the memory build is chosen even at high quality
	// with shaders on. With them, the shader build needs both shaders and a quality above low;
	// otherwise the fixed-function build is used.
	const Case cases[] = {
		{false, Q::high, true, B::memory},
		{true, Q::high, true, B::shader},
		{true, Q::medium, true, B::shader},
		{true, Q::low, true, B::fixed_function},
		{true, Q::high, false, B::fixed_function},
	};
	for (const auto &c : cases)
	{
		QualitySettings settings;
		if (c.buffer_objects)
		{
			// The other case relies on default settings not allowing this extension.
			settings.set_allowed_extensions({OpenglExtensionType::arb_vertex_buffer_object});
		}
		settings.set_material_quality(c.quality);
		settings.set_use_shaders(c.shaders);
		EXPECT_EQ(TerrainBuilder::choose_build(settings), c.build);
	}
}

TEST(TerrainBuilder, RefusesPatchSizesThatSixteenBitIndicesCannotHold)
{
	const TerrainBuilder builder(HeightMapImage::flat(3), 32.0f);
	EXPECT_EQ(failure_of([&] { builder.prepare(TerrainBuilder::BuildType::memory, 0, 4.0f); }),
		L"invalid_parameter: Can`t build terrain patches of size 0, only of 1 to 254.");
	EXPECT_EQ(failure_of([&] { builder.prepare(TerrainBuilder::BuildType::memory, 255, 4.0f); }),
		L"invalid_parameter: Can`t build terrain patches of size 255, only of 1 to 254.");
	// Size 254 needs 255 · 255 = 65025 vertices, so the highest index is 65024. The 3 × 3 map
	// holds no such patch, yet prepare accepts the size.
	EXPECT_EQ(failure_of([&] { builder.prepare(TerrainBuilder::BuildType::memory, 254, 4.0f); }),
		L"no failure");
}

TEST(TerrainBuilder, MemoryBuildPlacesPatchesInWorldCoordinates)
{
	// Heights rise with x so that each patch has its own height range.
	const auto image = std::make_shared<HeightMapImage>(129, 129, [](std::uint32_t x, std::uint32_t y) {
		return Pixel{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)};
	});
	const TerrainBuilder builder(image, 32.0f);
	ResourceContext context;
	const auto shared = builder.prepare(TerrainBuilder::BuildType::memory, 64, 4.0f);
	EXPECT_EQ(shared.patch_count_x, 2u);
	EXPECT_EQ(shared.patch_count_y, 2u);
	EXPECT_EQ(shared.hardware_index_buffer, nullptr);

	const auto patch = builder.create_patch(shared, 1, 0, &context);
	const auto mesh = std::dynamic_pointer_cast<MemoryMesh>(patch.mesh);
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->get_name(), L"terrain");
	EXPECT_EQ(mesh->get_vertex_count(), 4225u);
	EXPECT_EQ(mesh->get_index_buffer(), shared.index_buffer);
	ASSERT_EQ(mesh->get_vertex_buffers().size(), 2u);
	// Stream 1 is the same object for all patches of this build; stream 0 holds what differs
	// between them.
	EXPECT_EQ(mesh->get_vertex_buffers()[1], shared.vertices);
	// The transform stays the identity because the vertices already carry world positions.
	EXPECT_EQ(patch.transform, (TerrainBuilder::Transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
	EXPECT_FALSE(patch.use_colour);

	ASSERT_EQ(mesh->get_sub_meshes().size(), 1u);
	const SubMesh &sub_mesh = mesh->get_sub_meshes()[0];
	EXPECT_EQ(sub_mesh.material, L"terrain");
	EXPECT_EQ(sub_mesh.offset, 0u);
	EXPECT_EQ(sub_mesh.count, 24576u);
	EXPECT_EQ(sub_mesh.min_index, 0u);
	// The index range is relative to the patch's own 65 · 65 = 4225 vertices, which is why every
	// patch can use the same index buffer.
	EXPECT_EQ(sub_mesh.max_index, 4224u);
	EXPECT_FALSE(sub_mesh.flag);
	const float scale = 0.003921569f * 32.0f;
	EXPECT_TRUE(test::boxes_near(sub_mesh.bounding_box, {{64, 0, 64 * scale}, {128, 64, 128 * scale}}));

	const VertexTool tool(mesh->get_elements(), mesh->get_vertex_buffers(), 4225);
	const Vec4 first = tool.get_value(S::position, 0);
	EXPECT_EQ(first, Vec4(64, 0, 64 * scale, 1));
	const Vec4 last = tool.get_value(S::position, 4224);
	EXPECT_EQ(last, Vec4(128, 64, 128 * scale, 1));
	// Normals as normalised shorts, the alpha byte in the colour.
	const Vec3 &normal = builder.get_normal(64 + 3, 2);
	const Vec4 stored = tool.get_value(S::normal, 2 * 65 + 3);
	// The tolerance is one step of a normalised short, the precision lost in storing the normal.
	EXPECT_NEAR(stored.x, normal.x, 1.0f / 32767);
	EXPECT_NEAR(stored.z, normal.z, 1.0f / 32767);
	EXPECT_EQ(stored.w, 0.0f);
	// Vertex 5 · 65 is the first of row 5, where the image's alpha is y = 5.
	const auto *colour = tool.get_address(*tool.find_element(S::color), 5 * 65);
	EXPECT_EQ((std::array<int, 4>{colour[0], colour[1], colour[2], colour[3]}),
		(std::array<int, 4>{255, 255, 255, 5}));
	// Both texture coordinate sets repeat four times across the patch.
	EXPECT_EQ(tool.get_value(S::texture_coordinate_0, 0), Vec4(0, 0, 0, 1));
	EXPECT_EQ(tool.get_value(S::texture_coordinate_1, 4224), Vec4(4, 4, 0, 1));
	// Column 16 and row 32 of 64 cells, at four repeats: 16 · 4 / 64 = 1 and 32 · 4 / 64 = 2.
	EXPECT_EQ(tool.get_value(S::texture_coordinate_0, 32 * 65 + 16), Vec4(1, 2, 0, 1));
}
