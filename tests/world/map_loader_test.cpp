/*
 * Runs MapLoader's reading steps on maps held in memory, and its static calculations on plain
 * numbers, without a scene. A test writes a MapFile to bytes, wraps them in a loader and calls
 * read_header first, because the tile map, object and light readers take their offsets, sizes and
 * counts from the header it returns. Fields under `override` make the header disagree with the
 * data, which is how broken files are produced.
 */
#include "formats/map_writer.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/world/map_loader.hpp"
#include "support/temp_dir.hpp"

#include "world_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace loamwick;
using test::failure_of;
using test::two_by_one;
using formats::MapFile;

namespace
{
	// The first name is the one that failure messages and log lines quote, so the expected texts
	// below depend on it.
	MapLoader loader_of(const std::string &bytes)
	{
		return MapLoader(std::make_shared<MemorySource>(L"maps/test.gvx", L"data/", bytes));
	}

	// Compares with a tolerance, because the sine and cosine of a quarter turn are not exact in
	// floating point. It covers all twelve elements, translation included.
	void expect_transform(const MapLoader::Transform &actual, const MapLoader::Transform &expected)
	{
		for (std::size_t i = 0; i < 12; ++i)
		{
			EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "element " << i;
		}
	}
}

TEST(MapLoader, ReadsTheHeaderAndLogsSizeAndAmbientColour)
{
	MapFile file = two_by_one();
	file.ambient = {1.0f, 0.0f, 0.0f};
	// The fields checked below have to read correctly whatever this byte holds.
	file.header_byte = 0x7F;
	file.objects.resize(3);
	file.lights.resize(2);
	// An object record has 80 bytes of name and two vectors of 12 bytes, 104 in all; 16 bytes of
	// padding make the 120 expected below.
	file.object_padding = 16;
	const auto layout = formats::get_map_layout(file);
	auto loader = loader_of(formats::write_map(file));

	const auto header = loader.read_header();

	EXPECT_EQ(header.width, 2u);
	EXPECT_EQ(header.height, 1u);
	EXPECT_EQ(header.tile_map_offset, 72u);
	EXPECT_EQ(header.object_record_size, 120u);
	EXPECT_EQ(header.object_count, 3u);
	EXPECT_EQ(header.object_offset, layout.object_offset);
	EXPECT_EQ(header.light_record_size, 24u);
	EXPECT_EQ(header.light_count, 2u);
	EXPECT_EQ(header.light_offset, layout.light_offset);
	// The file gives three components; the fourth is filled in as 1.
	EXPECT_EQ(header.ambient_colour, Vec4(1.0f, 0.0f, 0.0f, 1.0f));
	// Reading the header leaves the position right behind it, which is where this file's tile map
	// starts.
	EXPECT_EQ(loader.get_position(), 72u);
	const auto infos = test::read_file("infos.log");
	EXPECT_NE(infos.find("Tile map size <2, 1>.\n"), std::string::npos) << infos;
	EXPECT_NE(infos.find("scene ambient color <1, 0, 0, 1>.\n"), std::string::npos) << infos;
}

TEST(MapLoader, RefusesWrongMagicAndShortHeaders)
{
	MapFile file = two_by_one();
	file.magic = {'g', 'o', 'r', 'w'};
	EXPECT_EQ(failure_of([&] { loader_of(formats::write_map(file)).read_header(); }),
		L"io_error: File 'maps/test.gvx' has wrong magic number.");
	try
	{
		// The check above has already shown that this call throws. It is repeated because
		// failure_of returns only the text, and here the function name inside the exception is
		// wanted.
		loader_of(formats::write_map(file)).read_header();
	}
	catch (const ExtendedException &e)
	{
		EXPECT_EQ(e.get_function(), L"loamwick::MapLoader::read_header");
	}

	// The magic number is intact but the last 2 of the 72 header bytes are missing, so the failure
	// has to come from reading, not from the magic check.
	const std::string header = formats::write_map(two_by_one()).substr(0, 70);
	EXPECT_NE(failure_of([&] { loader_of(header).read_header(); }).find(L"io_error: Can`t read"),
		std::wstring::npos);
}

TEST(MapLoader, ReadsTheTileMapRowByRow)
{
	MapFile file;
	file.width = 3;
	file.height = 2;
	// Column 2 of row 0 becomes element 0 · 3 + 2 = 2, and column 0 of row 1 becomes element 1 · 3
	// + 0 = 3. Tiles never set hold 255.
	file.set_tile(2, 0, 7);
	file.set_tile(0, 1, 9);
	auto loader = loader_of(formats::write_map(file));
	const auto tiles = loader.read_tile_map(loader.read_header());
	EXPECT_EQ(tiles, (std::vector<std::uint8_t>{255, 255, 7, 9, 255, 255}));
}

TEST(MapLoader, ChecksTheTileMapAgainstTheFileBeforeAllocating)
{
	// A null `failure` means that the tile map must be read without an exception.
	struct Case
	{
		const char *name;
		std::uint32_t width;
		std::uint32_t height;
		std::uint32_t offset;
		const wchar_t *failure;
	};
	// The file holds 72 + 4 bytes of header and tiles.
	const Case cases[] = {
		{"fits exactly", 2, 2, 72, nullptr},
		{"empty grid at the end", 0, 5, 76, nullptr},
		{"one byte too many", 5, 1, 72,
			L"io_error: Tile map of <5, 1> tiles at offset 72 doesn`t fit in file 'maps/test.gvx' "
			L"of 76 bytes."},
		{"product wraps to zero in 32 bits", 65536, 65536, 72,
			L"io_error: Tile map of <65536, 65536> tiles at offset 72 doesn`t fit in file "
			L"'maps/test.gvx' of 76 bytes."},
		{"offset beyond the end", 1, 1, 4294967295u,
			L"io_error: Tile map of <1, 1> tiles at offset 4294967295 doesn`t fit in file "
			L"'maps/test.gvx' of 76 bytes."},
	};
	// A map fits if offset + width · height is at most 76: 72 + 2 · 2 just does, 72 + 5 · 1 = 77
	// does not. The sum and the product both need more than 32 bits. 65536 · 65536 would wrap to 0
	// and pass as an empty grid, and 4294967295 + 1 would wrap to offset 0.
	for (const auto &c : cases)
	{
		MapFile file;
		file.width = 2;
		file.height = 2;
		file.tiles = {1, 2, 3, 4};
		// The file keeps its four real tiles in every case; only the numbers in the header change.
		file.override.width = c.width;
		file.override.height = c.height;
		file.override.tile_map_offset = c.offset;
		auto loader = loader_of(formats::write_map(file));
		const auto header = loader.read_header();
		const auto failure = failure_of([&] {
			// Reached only when the read succeeds. The width is widened before the multiplication,
			// so the expected size cannot wrap either.
			EXPECT_EQ(loader.read_tile_map(header).size(), std::size_t{c.width} * c.height);
		});
		EXPECT_EQ(failure, c.failure != nullptr ? c.failure : L"no failure") << c.name;
	}
}

TEST(MapLoader, ReadsObjectRecordsAndDropsTheFirstTwoCharactersOfTheName)
{
	// Pairs the raw bytes of the name field with the mesh name the loader must make of them. A
	// field shorter than two characters gives an empty name, not a failure. The last case shows
	// that the bytes are decoded as UTF-8: C3 A4 becomes the single character ä.
	struct Case
	{
		std::string field;
		std::wstring mesh_name;
	};
	const Case cases[] = {
		{"./3dobjects/trees/tree1.q3d", L"3dobjects/trees/tree1.q3d"},
		{"ab3dobjects/rock.q3d", L"3dobjects/rock.q3d"},
		{"x", L""},
		{"", L""},
		// 80 bytes and no NUL: the whole field is the name.
		{std::string(80, 'm'), std::wstring(78, L'm')},
		{"./b\xC3\xA4ume.q3d", L"b\u00e4ume.q3d"},
	};
	MapFile file;
	for (std::size_t i = 0; i < std::size(cases); ++i)
	{
		// Numbers that depend on the index reveal a read from the wrong record: record 2 has
		// position (2, 2.5, -2) and rotation (20, 20, 30).
		const float f = static_cast<float>(i);
		file.objects.push_back({cases[i].field, {f, f + 0.5f, -f}, {10.0f * f, 20.0f, 30.0f}});
	}
	// Records larger than their fields: the extra bytes are skipped by positioning.
	file.object_padding = 23;
	auto loader = loader_of(formats::write_map(file));
	const auto header = loader.read_header();
	for (std::uint32_t i = 0; i < std::size(cases); ++i)
	{
		const auto record = loader.read_object(header, i);
		const float f = static_cast<float>(i);
		EXPECT_EQ(record.mesh_name, cases[i].mesh_name) << i;
		EXPECT_EQ(record.position, Vec3(f, f + 0.5f, -f)) << i;
		EXPECT_EQ(record.rotation, Vec3(10.0f * f, 20.0f, 30.0f)) << i;
	}
}

TEST(MapLoader, ReadsLightRecordsOfAnySize)
{
	MapFile file;
	file.lights = {{{1, 2, 3}, {2, 1, 0.5f}}, {{4, 5, 6}, {0.5f, 0.5f, 0.5f}}};
	// Records grow from 24 to 64 bytes, so the second light starts 64 bytes after the first.
	file.light_padding = 40;
	auto loader = loader_of(formats::write_map(file));
	const auto header = loader.read_header();
	// The second record is read before the first: each read positions itself by index and does not
	// depend on the one before.
	const auto second = loader.read_light(header, 1);
	EXPECT_EQ(second.position, Vec3(4, 5, 6));
	EXPECT_EQ(second.colour, Vec3(0.5f, 0.5f, 0.5f));
	const auto first = loader.read_light(header, 0);
	EXPECT_EQ(first.colour, Vec3(2, 1, 0.5f));
}

TEST(MapLoader, RecordsBeyondTheEndFailInTheDataSource)
{
	MapFile file;
	file.objects.resize(1);
	file.lights.resize(1);
	file.override.object_count = 2;
	file.override.light_offset = 10;
	// This is 2^31, chosen so that two records add up to exactly 2^32, which a 32-bit sum would
	// lose altogether.
	file.override.light_record_size = 2147483648u;
	const auto bytes = formats::write_map(file);
	auto loader = loader_of(bytes);
	const auto header = loader.read_header();
	EXPECT_NO_THROW(loader.read_object(header, 0));
	// The second object record would start at the end of the file (the light record follows).
	const auto failure = failure_of([&] { loader.read_object(header, 2); });
	// The text is matched only up to "Can`t", so a failure to set the position and a failure to
	// read both count.
	EXPECT_NE(failure.find(L"io_error: Can`t"), std::wstring::npos) << failure;
	// 10 + 2 × 2^31 passes 32 bits; it must not wrap round to offset 10.
	EXPECT_EQ(failure_of([&] { loader.read_light(header, 2); }),
		L"io_error: Can`t set position to 4294967306 in file 'maps/test.gvx'.");
}

TEST(MapLoader, NamesTilesAndPlacesThemAtTheirHeights)
{
	// The tile number goes into the name in plain decimal, without leading zeros.
	EXPECT_EQ(MapLoader::get_tile_material_name(12), L"tiles/tile12.bmp");
	EXPECT_EQ(MapLoader::get_tile_material_name(231), L"tiles/tile231.bmp");
	// Tiles 1 and 230 are the ends of the higher range. Tile 0 below it and 231 above it drop to
	// the water height, so these values pin both borders.
	EXPECT_FLOAT_EQ(MapLoader::get_tile_height(0), -0.25f);
	EXPECT_FLOAT_EQ(MapLoader::get_tile_height(1), -0.001f);
	EXPECT_FLOAT_EQ(MapLoader::get_tile_height(230), -0.001f);
	EXPECT_FLOAT_EQ(MapLoader::get_tile_height(231), -0.25f);
	EXPECT_FLOAT_EQ(MapLoader::get_tile_height(254), -0.25f);
	expect_transform(MapLoader::get_tile_transform(0, 0, -0.25f),
		{0, 0, 1, 0, 0, -1, 0, 1.5f, 1, 0, 0, -0.25f});
	// Column 4 gives x = 3 · 4 = 12 and row 7 gives y = 3 · 7 + 1.5 = 22.5. The rest of the matrix
	// is the same for every tile: the mesh's z runs along world x, its y against world y, and its
	// x becomes the height.
	expect_transform(MapLoader::get_tile_transform(4, 7, -0.001f),
		{0, 0, 1, 12, 0, -1, 0, 22.5f, 1, 0, 0, -0.001f});
}

// Angles are in degrees. Turns about one axis show the direction of each rotation but not their
// order; only the case with all three angles can tell the orders apart.
TEST(MapLoader, RotatesObjectsAboutZThenXThenY)
{
	// A quarter turn about z takes x to y.
	expect_transform(MapLoader::get_object_transform({1, 2, 3}, {0, 0, 90}),
		{0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3});
	// About x, y goes to z; about y, z goes to x.
	expect_transform(MapLoader::get_object_transform({}, {90, 0, 0}),
		{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0});
	expect_transform(MapLoader::get_object_transform({}, {0, 90, 0}),
		{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0});
	// Rz · Rx · Ry applies Ry first: x → −z → y → −x, y → y → z → z, z → x → x → y.
	expect_transform(MapLoader::get_object_transform({}, {90, 90, 90}),
		{-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0});
}

TEST(MapLoader, ScalesBrightLightsToFullBrightnessAndLongerReach)
{
	struct Case
	{
		Vec3 colour;
		Vec4 diffuse;
		Vec4 attenuation;
	};
	// A colour is divided by its largest component when that exceeds 1, and the last two
	// attenuation terms, normally 0.5, by the same number. For (0, 0, 4) that gives (0, 0, 1) and
	// 0.5 / 4 = 0.125. A largest component of exactly 1 changes nothing, and dim colours are not
	// raised.
	const Case cases[] = {
		{{2, 1, 0.5f}, {1, 0.5f, 0.25f, 0}, {0.1f, 0.25f, 0.25f, 0}},
		{{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0}, {0.1f, 0.5f, 0.5f, 0}},
		{{1, 1, 1}, {1, 1, 1, 0}, {0.1f, 0.5f, 0.5f, 0}},
		{{0, 0, 4}, {0, 0, 1, 0}, {0.1f, 0.125f, 0.125f, 0}},
	};
	for (const auto &c : cases)
	{
		const auto colours = MapLoader::get_light_colours(c.colour);
		// Exact comparison works because the divisors used here, 2 and 4, are powers of two and
		// add no rounding.
		EXPECT_EQ(colours.diffuse, c.diffuse) << c.colour.x;
		EXPECT_EQ(colours.attenuation, c.attenuation) << c.colour.x;
	}
}
