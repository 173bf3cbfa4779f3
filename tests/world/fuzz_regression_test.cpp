// Inputs found by the fuzz targets of fuzz/ that once crashed, hung or misbehaved, kept as cases.

#include "world_test_support.hpp"

#include "loamwick/fs/data_source.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/world/map_loader.hpp"

#include <gtest/gtest.h>

using namespace loamwick;
using formats::MapFile;

namespace
{
	std::wstring load(const MapFile &file, Scene &scene)
	{
		MapLoader loader(
			std::make_shared<MemorySource>(L"maps/fuzz.gvx", L"data/", formats::write_map(file)));
		return test::failure_of([&] { loader.load(scene); });
	}
}

// Records smaller than their fields overlap: a file of a few hundred bytes with a record size of
// 0 once claimed millions of objects or lights, all read from the same bytes, until memory ran out.
TEST(FuzzRegression, OverlappingMapRecordsAreRefusedBeforeAnyIsAdded)
{
	struct Case
	{
		const char *name;
		std::uint32_t object_record_size;
		std::uint32_t object_count;
		std::uint32_t light_record_size;
		std::uint32_t light_count;
		std::wstring failure;
	};
	const Case cases[] = {
		{"objects of 0 bytes", 0, 8388608, 24, 2,
			L"io_error: File 'maps/fuzz.gvx' has object records of 0 bytes, but their fields need "
			L"104 bytes."},
		{"lights of 0 bytes", 104, 0, 0, 4160749592u,
			L"io_error: File 'maps/fuzz.gvx' has light records of 0 bytes, but their fields need 24 "
			L"bytes."},
		{"lights of 12 bytes", 104, 0, 12, 2,
			L"io_error: File 'maps/fuzz.gvx' has light records of 12 bytes, but their fields need "
			L"24 bytes."},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		MapFile file;
		file.lights.resize(2);
		file.override.object_record_size = c.object_record_size;
		file.override.object_count = c.object_count;
		file.override.light_record_size = c.light_record_size;
		file.override.light_count = c.light_count;
		Scene scene;
		EXPECT_EQ(load(file, scene), c.failure);
		EXPECT_TRUE(scene.get_objects().empty());
		EXPECT_EQ(scene.get_light_manager().get_lights().size(), 0u);
	}
}

// A grid of no rows and four billion columns once made the tile loop count through every column.
TEST(FuzzRegression, TileGridWithoutRowsLoadsNothingAtOnce)
{
	MapFile file;
	file.override.width = 0xFFFFFFFF;
	file.override.height = 0;
	Scene scene;
	EXPECT_EQ(load(file, scene), L"no failure");
	EXPECT_TRUE(scene.get_objects().empty());
}
