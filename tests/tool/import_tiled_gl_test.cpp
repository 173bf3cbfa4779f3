// import-tiled: maps of the Tiled editor as the world's start map, with a tile material and
// texture per tile; the examples Tiled ships and small maps written here.
#include "third_party.hpp"
#include "world_support.hpp"

#include "loamwick/core/encoding.hpp"

#include <gtest/gtest.h>
#include <zlib.h>


using namespace loamwick::test;

namespace
{
	std::string base64(const std::string &bytes)
	{
		static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
		std::string text;
		for (std::size_t i = 0; i < bytes.size(); i += 3)
		{
			std::uint32_t group = 0;
			const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
			for (std::size_t k = 0; k < 3; ++k)
			{
				group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
			}
			for (std::size_t k = 0; k < 4; ++k)
			{
				text += k <= n ? digits[(group >> (18 - 6 * k)) & 0x3F] : '=';
			}
		}
		return text;
	}

	/// zlib's stream (window bits 15) or gzip's (31).
	std::string deflated(const std::string &bytes, int window_bits)
	{
		z_stream stream{};
		EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
		std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
		stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
		stream.avail_in = static_cast<uInt>(bytes.size());
		stream.next_out = reinterpret_cast<Bytef *>(out.data());
		stream.avail_out = static_cast<uInt>(out.size());
		EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
		out.resize(stream.total_out);
		deflateEnd(&stream);
		return out;
	}

	std::string little_endian(const std::vector<std::uint32_t> &gids)
	{
		std::string bytes;
		for (const std::uint32_t gid : gids)
		{
			for (int k = 0; k < 4; ++k)
			{
				bytes += static_cast<char>((gid >> (8 * k)) & 0xFF);
			}
		}
		return bytes;
	}

	/// Three columns, two rows, the top row first; 0 is an empty cell.
	const std::vector<std::uint32_t> layer_gids = {1, 2, 1, 2, 2, 0};

	/// The <data> element of the layer in each encoding Tiled writes.
	std::string layer_data(const std::string &encoding, const std::vector<std::uint32_t> &gids = layer_gids)
	{
		if (encoding == "csv")
		{
			std::string text;
			for (const std::uint32_t gid : gids)
			{
				if (!text.empty())
				{
					text += ',';
				}
				text += std::to_string(gid);
			}
			return "<data encoding=\"csv\">\n" + text + "\n</data>";
		}
		if (encoding == "xml")
		{
			std::string text = "<data>";
			for (const std::uint32_t gid : gids)
			{
				text += "<tile gid=\"" + std::to_string(gid) + "\"/>";
			}
			return text + "</data>";
		}
		const std::string bytes = little_endian(gids);
		if (encoding == "base64")
		{
			return "<data encoding=\"base64\">" + base64(bytes) + "</data>";
		}
		const bool gzip = encoding == "gzip";
		return "<data encoding=\"base64\" compression=\"" + encoding + "\">\n   " +
			base64(deflated(bytes, gzip ? 31 : 15)) + "\n  </data>";
	}

	/// An orthogonal 3 × 2 map of 8 × 8 pixel tiles.
	std::string tmx(const std::string &tilesets, const std::string &layers, const char *infinite = "0")
	{
		return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
			   "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"3\" "
			   "height=\"2\" tilewidth=\"8\" tileheight=\"8\" infinite=\"" +
			std::string(infinite) + "\">\n" + tilesets + "\n" + layers + "\n</map>\n";
	}

	std::string tile_layer(const std::string &name, const std::string &data)
	{
		return "<layer id=\"1\" name=\"" + name + "\" width=\"3\" height=\"2\">" + data + "</layer>";
	}

	/// Two 8 × 8 tiles, red and blue, a margin of 1 and a spacing of 2 in green around them.
	const char *const tileset_picture =
		"-size 20x10 xc:lime -fill red -draw 'rectangle 1,1 8,8' -fill blue -draw 'rectangle 11,1 18,8'";
	const char *const tileset_body =
		"<image source=\"tiles.png\" width=\"20\" height=\"10\"/>"
		"<tile id=\"1\"><properties><property name=\"kind\" value=\"water\"/></properties></tile>";

	std::string embedded_tileset()
	{
		return std::string("<tileset firstgid=\"1\" name=\"colours\" tilewidth=\"8\" tileheight=\"8\" "
						   "tilecount=\"2\" columns=\"2\" margin=\"1\" spacing=\"2\">") +
			tileset_body + "</tileset>";
	}

	/// The colour of every texel of a DDS base level, or "mixed".
	std::string single_colour(const ScopedDir &dir, const std::filesystem::path &dds)
	{
		const std::string texels = magick_rgba(dir, dds.string() + "[0]");
		if (texels.size() < 4)
		{
			return "unreadable";
		}
		for (std::size_t i = 0; i < texels.size(); i += 4)
		{
			if (texels.compare(i, 3, texels, 0, 3) != 0)
			{
				return "mixed";
			}
		}
		const auto c = [&](int k) { return std::to_string(static_cast<unsigned char>(texels[k])); };
		return c(0) + "," + c(1) + "," + c(2);
	}
}

// Every encoding of the layer data and both kinds of tile set give one map: Tiled's top row is
// the world's north (its last row), each tile a material of a texture cut exactly from the set.
TEST(ImportTiled, ReadsEveryLayerEncodingAndCutsEachTileFromItsSet)
{
	struct EncodingCase
	{
		const char *encoding;
		bool external;
	};
	const EncodingCase cases[] = {
		{"csv", false}, {"xml", false}, {"base64", false}, {"zlib", true}, {"gzip", false}};
	ScopedDir dir;
	ASSERT_EQ(run_shell(dir, std::string("/usr/bin/convert ") + tileset_picture + " tiles.png").exit_code, 0);
	dir.write("colours.tsx",
		std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tileset version=\"1.8\" name=\"colours\" "
					"tilewidth=\"8\" tileheight=\"8\" tilecount=\"2\" columns=\"2\" margin=\"1\" spacing=\"2\">") +
			tileset_body + "</tileset>\n");
	const auto world = make_new_world(dir);
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.encoding);
		const std::string tilesets =
			c.external ? "<tileset firstgid=\"1\" source=\"colours.tsx\"/>" : embedded_tileset();
		dir.write("map.tmx", tmx(tilesets, tile_layer("ground", layer_data(c.encoding))));
		const ToolRun run = run_tool(dir, "import-tiled map.tmx " + quoted(world));
		ASSERT_EQ(run.exit_code, 0) << run.err;

		const WorldMap map = read_world_map(world);
		ASSERT_EQ(map.header.width, 3u);
		ASSERT_EQ(map.header.height, 2u);
		EXPECT_EQ(map.tiles, (std::vector<std::uint8_t>{2, 2, 255, 1, 2, 1}));
		EXPECT_EQ(resource_field(world, "materials.xml", "tiles/tile1.bmp", "texture_name"), "textures/tiles/tile1.dds");
		EXPECT_EQ(resource_field(world, "materials.xml", "tiles/tile2.bmp", "texture_name"), "textures/tiles/tile2.dds");
		EXPECT_EQ(single_colour(dir, world / "data/textures/tiles/tile1.dds"), "255,0,0");
		EXPECT_EQ(single_colour(dir, world / "data/textures/tiles/tile2.dds"), "0,0,255");
		const ToolRun check = run_check(dir, world);
		EXPECT_EQ(check.exit_code, 0) << check.out;
	}
}

// A flipped or turned tile is a kind of its own whose texture shows the tile as Tiled does.
TEST(ImportTiled, MirrorsFlippedAndTurnedTilesAsTiledShowsThem)
{
	constexpr std::uint32_t h = 0x80000000u, v = 0x40000000u, d = 0x20000000u;
	struct FlipCase
	{
		const char *flips;
		/// The texture, numbered in the order of the tile ids, flip bits included.
		const char *texture;
		/// Where the tile's one white texel ends up, from the tile's top left.
		std::uint32_t x, y;
	};
	const FlipCase cases[] = {
		{"none", "tile1", 2, 0},
		{"diagonally", "tile2", 0, 2},
		{"vertically", "tile3", 2, 7},
		{"turned a quarter anticlockwise", "tile4", 0, 5},
		{"horizontally", "tile5", 5, 0},
		{"turned a quarter clockwise", "tile6", 7, 2},
	};
	ScopedDir dir;
	ASSERT_EQ(run_shell(dir, "/usr/bin/convert -size 20x10 xc:lime -fill red -draw 'rectangle 1,1 8,8' "
							 "-fill white -draw 'point 3,1' tiles.png").exit_code, 0);
	dir.write("map.tmx", tmx(embedded_tileset(), tile_layer("ground", layer_data("csv", {1, h + 1, v + 1, d + 1,
																					d + h + 1, d + v + 1}))));
	const auto world = make_new_world(dir);
	const ToolRun run = run_tool(dir, "import-tiled map.tmx " + quoted(world));
	ASSERT_EQ(run.exit_code, 0) << run.err;
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.flips);
		const auto texture = world / "data/textures/tiles" / (std::string(c.texture) + ".dds");
		const std::string texels = magick_rgba(dir, texture.string() + "[0]");
		ASSERT_EQ(texels.size(), 8u * 8 * 4);
		// The file's first row is the tile's bottom.
		for (std::uint32_t y = 0; y < 8; ++y)
		{
			for (std::uint32_t x = 0; x < 8; ++x)
			{
				const bool white = static_cast<unsigned char>(texels[((7 - y) * 8 + x) * 4 + 1]) == 255;
				EXPECT_EQ(white, x == c.x && y == c.y) << x << ", " << y;
			}
		}
	}
}

// Heights from a tile property or from the layer 'height'; a lowered tile keeps to the grid,
// a raised one becomes an object. Objects place the meshes they name, a light object a lamp.
TEST(ImportTiled, TakesHeightsObjectsAndLightsFromTheMap)
{
	ScopedDir dir;
	ASSERT_EQ(run_shell(dir, std::string("/usr/bin/convert ") + tileset_picture + " tiles.png").exit_code, 0);
	const auto world = make_new_world(dir);
	dir.write("wedge.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
	ASSERT_EQ(run_tool(dir, "import-mesh wedge.obj " + quoted(world) + " --name wedge").exit_code, 0);

	// Tile 2 lies 0.25 lower; the layer 'height' lifts the cell at column 0, row 1 to 2 metres.
	const std::string tilesets =
		"<tileset firstgid=\"1\" name=\"colours\" tilewidth=\"8\" tileheight=\"8\" tilecount=\"2\" columns=\"2\" "
		"margin=\"1\" spacing=\"2\"><image source=\"tiles.png\" width=\"20\" height=\"10\"/>"
		"<tile id=\"1\"><properties><property name=\"height\" type=\"float\" value=\"-0.25\"/></properties></tile>"
		"</tileset>"
		"<tileset firstgid=\"3\" name=\"heights\" tilewidth=\"8\" tileheight=\"8\" tilecount=\"2\" columns=\"2\" "
		"margin=\"1\" spacing=\"2\"><image source=\"tiles.png\" width=\"20\" height=\"10\"/>"
		"<tile id=\"0\"><properties><property name=\"height\" type=\"float\" value=\"2\"/></properties></tile>"
		"</tileset>";
	const std::string objects =
		"<objectgroup id=\"3\" name=\"things\">"
		"<object id=\"1\" name=\"by property\" type=\"ignored\" x=\"16\" y=\"4\" rotation=\"90\">"
		"<properties><property name=\"mesh\" value=\"wedge\"/><property name=\"z\" type=\"float\" value=\"0.5\"/>"
		"</properties></object>"
		"<object id=\"2\" type=\"wedge\" x=\"4\" y=\"12\"><properties>"
		"<property name=\"scale\" type=\"float\" value=\"2\"/></properties></object>"
		"<object id=\"3\" type=\"light\" x=\"12\" y=\"8\"><properties>"
		"<property name=\"color\" type=\"color\" value=\"#ffff8000\"/>"
		"<property name=\"attenuation\" type=\"float\" value=\"0.25\"/></properties></object>"
		"<object id=\"4\" type=\"nothing-of-the-world\" x=\"0\" y=\"0\"/>"
		"</objectgroup>";
	dir.write("map.tmx", tmx(tilesets, tile_layer("ground", layer_data("csv")) +
											 tile_layer("height", layer_data("csv", {0, 0, 0, 3, 0, 0})) + objects));
	const ToolRun run = run_tool(dir, "import-tiled map.tmx " + quoted(world));
	ASSERT_EQ(run.exit_code, 0) << run.err;
	EXPECT_TRUE(contains(run.out, "object 4 names the mesh 'nothing-of-the-world', which the world has not; left out"))
		<< run.out;

	const WorldMap map = read_world_map(world);
	// South row: the raised cell (an object), a lowered tile, nothing; north row: 1, 231, 1.
	EXPECT_EQ(map.tiles, (std::vector<std::uint8_t>{255, 231, 255, 1, 231, 1}));
	ASSERT_EQ(map.objects.size(), 3u);
	const auto &raised = map.objects[0];
	EXPECT_EQ(loamwick::wstring_to_utf8(raised.mesh_name), "3dobjects/tiles/tile2.q3d");
	EXPECT_NEAR(raised.position.x, 0.0f, 1e-4f);
	EXPECT_NEAR(raised.position.y, 0.0f, 1e-4f);
	EXPECT_NEAR(raised.position.z, 2.0f, 0.01f);
	EXPECT_EQ(single_colour(dir, world / "data/textures/tiles/tile2.dds"), "0,0,255");

	const auto &turned = map.objects[1];
	EXPECT_EQ(loamwick::wstring_to_utf8(turned.mesh_name), "3dobjects/wedge/wedge.q3d");
	EXPECT_NEAR(turned.position.x, 6.0f, 1e-4f) << "16 pixels, two tiles of 3 metres";
	EXPECT_NEAR(turned.position.y, 4.5f, 1e-4f) << "half a tile below the top of a map 2 tiles high";
	EXPECT_NEAR(turned.position.z, 0.5f, 1e-4f);
	// Clockwise on Tiled's screen is clockwise seen from above in the world: degrees about -z.
	EXPECT_NEAR(turned.rotation.z, -90.0f, 1e-3f);

	const std::string scaled = loamwick::wstring_to_utf8(map.objects[2].mesh_name);
	EXPECT_TRUE(scaled.starts_with("3dobjects/wedge/")) << scaled;
	EXPECT_NE(scaled, "3dobjects/wedge/wedge.q3d") << "a scaled copy";
	EXPECT_NEAR(map.objects[2].position.y, 1.5f, 1e-4f);

	ASSERT_EQ(map.lights.size(), 1u);
	EXPECT_NEAR(map.lights[0].position.x, 4.5f, 1e-4f);
	EXPECT_NEAR(map.lights[0].position.y, 3.0f, 1e-4f);
	EXPECT_NEAR(map.lights[0].position.z, 3.0f, 1e-4f) << "3 metres up unless z says otherwise";
	EXPECT_NEAR(map.lights[0].colour.x, 2.0f, 1e-3f) << "half the attenuation, twice the colour";
	EXPECT_NEAR(map.lights[0].colour.y, 2.0f * 128.0f / 255.0f, 1e-3f);
	EXPECT_NEAR(map.lights[0].colour.z, 0.0f, 1e-3f);

	const ToolRun check = run_check(dir, world);
	EXPECT_EQ(check.exit_code, 0) << check.out;
}

// The three maps of Tiled's examples: an external tile set (desert), an embedded one with a
// transparent colour (sewers), several layers, objects and turned tiles (island).
TEST(ImportTiled, ImportsTheExamplesThatTiledShipsIntoWorldsThatCheckAccepts)
{
	struct ExampleCase
	{
		const char *map;
		std::uint32_t width, height;
	};
	const ExampleCase cases[] = {{"desert.tmx", 40, 40}, {"sewers.tmx", 50, 50}, {"rpg/island.tmx", 58, 47}};
	const auto examples = tiled_examples();
	ASSERT_FALSE(examples.empty());
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.map);
		ScopedDir dir;
		const auto world = make_new_world(dir);
		const ToolRun run = run_tool(dir, "import-tiled " + quoted(examples / c.map) + " " + quoted(world));
		ASSERT_EQ(run.exit_code, 0) << run.err;
		const WorldMap map = read_world_map(world);
		EXPECT_EQ(map.header.width, c.width);
		EXPECT_EQ(map.header.height, c.height);
		EXPECT_NE(std::count(map.tiles.begin(), map.tiles.end(), 1), 0) << "the grid names tile materials";
		const ToolRun check = run_check(dir, world);
		EXPECT_EQ(check.exit_code, 0) << check.out;
	}
}

// What a world map cannot hold, and a map cut short: a message that names the feature or the
// fault, exit code 1, and the world exactly as it was.
TEST(ImportTiled, RefusesWhatAWorldMapCannotHoldAndLeavesTheWorldAsItWas)
{
	const auto examples = tiled_examples();
	ASSERT_FALSE(examples.empty());
	ScopedDir dir;
	ASSERT_EQ(run_shell(dir, std::string("/usr/bin/convert ") + tileset_picture + " tiles.png").exit_code, 0);
	const std::string desert = read_file(examples / "desert.tmx");
	std::filesystem::copy_file(examples / "desert.tsx", dir.path() / "desert.tsx");
	std::filesystem::copy_file(examples / "tmw_desert_spacing.png", dir.path() / "tmw_desert_spacing.png");
	dir.write("truncated.tmx", desert.substr(0, desert.size() / 2));
	dir.write("infinite.tmx", tmx(embedded_tileset(), tile_layer("ground", layer_data("csv")), "1"));
	dir.write("hexagonal-turn.tmx",
		tmx(embedded_tileset(), tile_layer("ground", layer_data("csv", {1, 2, 0x10000001u, 1, 1, 1}))));
	dir.write("wrong-size.tmx", tmx(embedded_tileset(), tile_layer("ground", layer_data("zlib", {1, 2, 1}))));
	dir.write("unknown-tile.tmx", tmx(embedded_tileset(), tile_layer("ground", layer_data("csv", {1, 2, 9, 1, 1, 1}))));

	const std::pair<std::filesystem::path, const char *> cases[] = {
		{dir.path() / "truncated.tmx", "'truncated.tmx' is not a well-formed XML document"},
		{examples / "isometric_grass_and_water.tmx", "has isometric orientation: only orthogonal maps are supported"},
		{examples / "hexagonal-mini.tmx", "has hexagonal orientation"},
		{dir.path() / "infinite.tmx", "infinite maps are not supported"},
		{dir.path() / "hexagonal-turn.tmx", "a tile turned by 120 degrees at column 2, row 0"},
		{dir.path() / "wrong-size.tmx", "inflates to 12 bytes, not the 24 of its tiles"},
		{dir.path() / "unknown-tile.tmx", "the tile id 9 at column 2, row 0 names no tile of its tile sets"},
		{dir.path() / "no-such-map.tmx", "does not exist"},
	};
	const auto world = make_new_world(dir);
	const FileTree before = read_tree(world);
	for (const auto &[map, message] : cases)
	{
		SCOPED_TRACE(map.filename().string());
		const ToolRun run = run_tool(dir, "import-tiled " + quoted(map) + " " + quoted(world));
		EXPECT_EQ(run.exit_code, 1);
		EXPECT_TRUE(run.err.starts_with("loamwick-tool import-tiled: ")) << run.err;
		EXPECT_TRUE(contains(run.err, message)) << run.err;
		EXPECT_EQ(changed_files(before, read_tree(world)), std::vector<std::string>{});
	}
}
