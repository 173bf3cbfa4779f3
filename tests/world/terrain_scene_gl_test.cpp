#include "world_fixture.hpp"
#include "world_test_support.hpp"

#include "formats/dds_writer.hpp"
#include "loamwick/mesh/hardware_mesh.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/world/terrain_builder.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace loamwick;
using test::failure_of;

namespace
{
	using S = VertexElementSemanticType;

	class TerrainSceneGlTest : public test::WorldTest
	{
	protected:
		void SetUp() override
		{
			WorldTest::SetUp();
			add_material(L"terrain");
		}

		/// A luminance-alpha DDS whose height is (x + y) / 2 and whose alpha is y.
		void write_height_map(std::uint32_t width, std::uint32_t height)
		{
			formats::RgbaImage image(width, height);
			for (std::uint32_t y = 0; y < height; ++y)
			{
				for (std::uint32_t x = 0; x < width; ++x)
				{
					auto *pixel = image.at(x, y);
					pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>((x + y) / 2);
					pixel[3] = static_cast<std::uint8_t>(y);
				}
			}
			const auto bytes = formats::make_dds(formats::DdsPixelFormat::a8l8(), {image}).bytes();
			dir.write("terrain/map.dds", bytes);
		}

		void load() { TerrainBuilder::load_height_map(*scene, L"terrain/map.dds"); }
	};
}

TEST_F(TerrainSceneGlTest, ReplacesTheWorldByMemoryPatchesWithoutBufferObjects)
{
	add_mesh("rock.q3d", test::make_plate("terrain"));
	scene->add_object(L"rock.q3d")->set_visible(true);
	// 129 pixels: each row of 258 bytes is padded to 260 in the file and in the image.
	write_height_map(129, 129);
	load();

	const auto objects = objects_by_id();
	ASSERT_EQ(objects.size(), 4u);
	const float scale = 0.003921569f * 32.0f;
	for (const auto &object : objects)
	{
		EXPECT_TRUE(object->is_visible());
		EXPECT_FALSE(object->get_use_colour());
		EXPECT_EQ(material_of(*object), L"terrain");
		EXPECT_NE(std::dynamic_pointer_cast<MemoryMesh>(object->get_mesh()), nullptr);
	}
	// Patches in rows: (0, 0), (1, 0), (0, 1), (1, 1), each with the box of its own vertices (the
	// mesh box also holds the mesh's origin).
	const auto patch_box = [&](std::size_t i) { return objects[i]->get_mesh()->get_sub_meshes()[0].bounding_box; };
	EXPECT_TRUE(test::boxes_near(patch_box(1), {{64, 0, 32 * scale}, {128, 64, 96 * scale}}));
	EXPECT_TRUE(test::boxes_near(patch_box(2), {{0, 64, 32 * scale}, {64, 128, 96 * scale}}));
	// The last row of the image reads back unsheared.
	const auto mesh = std::dynamic_pointer_cast<MemoryMesh>(objects[3]->get_mesh());
	const VertexTool tool(mesh->get_elements(), mesh->get_vertex_buffers(), 4225);
	const Vec4 corner = tool.get_value(S::position, 4224);
	EXPECT_EQ(corner, Vec4(128, 128, 128 * scale, 1));
	const Vec4 edge = tool.get_value(S::position, 64 * 65 + 3);
	EXPECT_EQ(edge, Vec4(67, 128, 97 * scale, 1));
	const auto *colour = tool.get_address(*tool.find_element(S::color), 64 * 65 + 3);
	EXPECT_EQ(colour[3], 128);
	// The sun is added and the index is current.
	ASSERT_NE(scene->get_sun(), nullptr);
	EXPECT_TRUE(test::boxes_near(scene->get_bounding_box(), {{0, 0, 0}, {128, 128, 128 * scale}}));
}

TEST_F(TerrainSceneGlTest, ShaderBuildPlacesEachPatchByItsTransformAndColour)
{
	auto &settings = scene->get_resources().get_quality_settings();
	allow_buffer_objects();
	settings.set_material_quality(MaterialQualityType::high);
	settings.set_use_shaders(true);
	write_height_map(129, 65);
	load();

	const auto objects = objects_by_id();
	ASSERT_EQ(objects.size(), 2u);
	EXPECT_NE(std::dynamic_pointer_cast<HardwareMesh>(objects[1]->get_mesh()), nullptr);
	EXPECT_TRUE(objects[1]->get_use_colour());
	EXPECT_EQ(objects[1]->get_colour(), Vec4(64, 0, 32, 0.0625f));
	EXPECT_EQ(objects[1]->get_transform()[3], 64.0f);
	EXPECT_EQ(objects[0]->get_mesh()->get_sub_meshes()[0].bounding_box.min.x, 0.0f);
	EXPECT_EQ(objects[1]->get_bounding_box().min.x, 64.0f);
	EXPECT_EQ(objects[1]->get_bounding_box().max.x, 128.0f);
}

TEST_F(TerrainSceneGlTest, AMapSmallerThanOnePatchGivesAnEmptyWorld)
{
	write_height_map(40, 100);
	const test::LogMark log;
	load();
	EXPECT_TRUE(scene->get_objects().empty());
	EXPECT_NE(scene->get_sun(), nullptr);
	EXPECT_NE(log.added().find("Height map of <40, 100> pixels holds no patch of 65 pixels.\n"),
		std::string::npos)
		<< log.added();
}

TEST_F(TerrainSceneGlTest, FailuresBeforeTheFirstPatchLeaveTheWorldOrEmptyIt)
{
	add_mesh("rock.q3d", test::make_plate("terrain"));
	scene->add_object(L"rock.q3d")->set_visible(true);
	// A missing image fails before the scene is cleared.
	EXPECT_EQ(failure_of([&] { load(); }).substr(0, 16), L"file_not_found: ");
	EXPECT_EQ(scene->get_objects().size(), 1u);
	// So does an image that is no height map.
	formats::RgbaImage rgba(65, 65);
	dir.write("terrain/map.dds", formats::make_dds(formats::DdsPixelFormat::a8r8g8b8(), {rgba}).bytes());
	EXPECT_EQ(failure_of([&] { load(); }).substr(0, 19), L"invalid_parameter: ");
	EXPECT_EQ(scene->get_objects().size(), 1u);

	// Without the material the first patch fails after the scene was cleared.
	scene->get_resources().get_material_manager()->delete_resource(L"terrain");
	write_height_map(65, 65);
	EXPECT_EQ(failure_of([&] { load(); }).substr(0, 16), L"item_not_found: ");
	EXPECT_TRUE(scene->get_objects().empty());
}
