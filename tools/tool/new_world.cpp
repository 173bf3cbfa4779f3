/*
 * Builds a small, complete world in memory and writes it into a new folder. new_world_files fills
 * one map from relative path to file contents: the pictures, the map and the height map are
 * computed here, the shaders and the readme are string literals, and the XML lists tie them
 * together by name. run_new_world asks for that map first and only then hands it to
 * write_new_folder, so a failure while building comes before any writing. The parts refer to each
 * other by plain strings, so a renamed file, texture, material or shader has to be renamed in
 * every list that uses it.
 */
#include "import_commands.hpp"

#include "change_set.hpp"
#include "texture_encoding.hpp"
#include "world.hpp"

#include "formats/dds_writer.hpp"
#include "formats/demo_meshes.hpp"
#include "formats/demo_resources.hpp"
#include "formats/map_writer.hpp"

#include <map>

namespace loamwick::tool
{
	namespace
	{
		using namespace formats;
		using namespace formats::demo;
		using P = ParameterEntry;

		// Tiles along each side, so the map holds 4 * 4 = 16 tiles. The readme and the command's
		// help state the size as text and have to follow a change here.
		constexpr std::uint32_t map_size = 4;
		// Pixels along each side of the height map; the readme names this size too, as that of one
		// patch.
		constexpr std::uint32_t height_map_size = 66;

		// A checkerboard of size x size opaque texels with squares of cell texels. The cell is a
		// divisor and must not be 0. Passing the same colour twice without an edge gives a plain
		// area, which is how the sky uses it.
		Picture pattern(std::uint32_t size, std::array<std::uint8_t, 3> a, std::array<std::uint8_t, 3> b,
			std::uint32_t cell, bool edge)
		{
			Picture picture;
			picture.image = RgbaImage(size, size);
			for (std::uint32_t y = 0; y < size; ++y)
			{
				for (std::uint32_t x = 0; x < size; ++x)
				{
					// The whole divisions give the column and row of the square, and the parity of
					// their sum picks the colour. With cell 8, texel (9, 3) gives 1 + 0 = 1 and
					// takes b, while (9, 10) gives 1 + 1 = 2 and takes a.
					auto colour = ((x / cell + y / cell) % 2 == 0) ? a : b;
					// Only the first row and column are darkened. Where tiles lie side by side,
					// the neighbour's edge closes the other two sides, so the line stays one texel
					// wide.
					if (edge && (x == 0 || y == 0))
					{
						// A darker line where each tile begins shows the grid of the map.
						colour = {static_cast<std::uint8_t>(a[0] / 2), static_cast<std::uint8_t>(a[1] / 2),
							static_cast<std::uint8_t>(a[2] / 2)};
					}
					std::uint8_t *p = picture.image.at(x, y);
					p[0] = colour[0];
					p[1] = colour[1];
					p[2] = colour[2];
					// Full opacity everywhere agrees with has_alpha, which is left at its default
					// of false.
					p[3] = 255;
				}
			}
			return picture;
		}

		std::string sky_box_texture()
		{
			// Faces in file order +X, -X, +Y, -Y, +Z, -Z; +Y is overhead, -Y below the horizon.
			const std::array<std::array<std::uint8_t, 3>, 6> colours = {{{150, 185, 235}, {150, 185, 235},
				{90, 140, 230}, {70, 80, 70}, {150, 185, 235}, {150, 185, 235}}};
			// One inner list per face, each with a single 16 x 16 image: the faces have no smaller
			// levels, in step with the "none" of the sky's entry in the texture list.
			std::vector<std::vector<RgbaImage>> faces;
			for (const auto &colour : colours)
			{
				faces.push_back({pattern(16, colour, colour, 16, false).image});
			}
			return make_dds_cube_map(DdsPixelFormat::x8r8g8b8(), dds::all_faces, faces).bytes();
		}

		std::string flat_height_map()
		{
			// Two bytes per pixel: the mask 0x00FF puts red into the low byte and 0xFF00 puts
			// alpha into the high byte. The masks of green and blue are 0, so those channels are
			// not stored.
			const DdsPixelFormat l8a8 = DdsPixelFormat::packed(dds::rgb | dds::alpha_pixels, 16, 0x00FF, 0, 0, 0xFF00);
			RgbaImage image(height_map_size, height_map_size);
			// Alpha is cleared along with the colours, so both stored bytes of each pixel are 0
			// and all heights are equal.
			std::fill(image.pixels.begin(), image.pixels.end(), 0);
			return make_dds(l8a8, {image}).bytes();
		}

		std::string start_map()
		{
			MapFile map;
			// The floor tiles are 3 x 3 metres, so 4 tiles span 12 metres and the lamp at (6, 6)
			// stands in the middle. Another map_size needs another lamp position.
			map.width = map_size;
			map.height = map_size;
			// Value 1 selects the material "tiles/tile1.bmp"; value 0 would make the tile water.
			map.tiles.assign(map_size * map_size, 1);
			// One lamp over the middle of the map, for the night (key n).
			map.lights.push_back({{6.0f, 6.0f, 4.0f}, {1.6f, 1.4f, 1.1f}});
			return write_map(map);
		}

		// The uniforms have to match terrain_parameters in name and array length. A packed patch
		// is told from a plain one by gl_Color.z > 1.5, so its height scale must lie above that.
		// Its normal arrives as x and y in 0 to 1: (0.5, 0.5) becomes (0, 0), and z follows from
		// the unit length as 1. The max inside the root keeps a rounding error from giving the
		// root of a negative number.
		const char *const terrain_vertex = R"(#version 110
// The height map's landscape at medium and high quality. Patches come packed: the grid
// position in gl_Vertex.xy, (height, normal x, normal y, alpha) in the attribute terrain and
// (patch x, patch y, height scale, texture scale) in gl_Color. Without buffer objects the
// patches have world positions and normals instead, and a colour whose z is 1.
uniform vec4 world[3];
uniform vec4 light_position[8];
uniform vec4 light_attenuation[8];
uniform vec4 light_diffuse[8];
uniform vec4 light_ambient[8];
uniform vec4 scene_color;
attribute vec4 terrain;
varying vec2 uv;
varying vec4 light;

void main()
{
	vec3 p;
	vec3 n;
	if (gl_Color.z > 1.5)
	{
		p = vec3(gl_Vertex.xy, terrain.x * gl_Color.z);
		vec2 nxy = terrain.yz * 2.0 - 1.0;
		n = vec3(nxy, sqrt(max(1.0 - dot(nxy, nxy), 0.0)));
		uv = gl_Vertex.xy * gl_Color.w;
	}
	else
	{
		p = gl_Vertex.xyz;
		n = gl_Normal;
		uv = gl_MultiTexCoord0.xy;
	}
	// The object's transform is not in the matrices: it comes as three rows.
	vec4 h = vec4(p, 1.0);
	vec3 w = vec3(dot(world[0], h), dot(world[1], h), dot(world[2], h));
	vec3 wn = normalize(vec3(dot(world[0].xyz, n), dot(world[1].xyz, n), dot(world[2].xyz, n)));
	light = scene_color;
	for (int i = 0; i < 8; ++i)
	{
		// Point lights (w = 1) fade with distance, the sun (w = 0) does not.
		vec3 l = light_position[i].xyz - w * light_position[i].w;
		float d = length(l);
		float fade = light_position[i].w == 0.0 ? 1.0
			: 1.0 / max(dot(light_attenuation[i].xyz, vec3(1.0, d, d * d)), 0.0001);
		light += (light_ambient[i] + light_diffuse[i] * max(dot(wn, l / max(d, 0.0001)), 0.0)) * fade;
	}
	gl_Position = gl_ModelViewProjectionMatrix * vec4(w, 1.0);
}
)";

		// The two varyings must keep the names and types the vertex program gives them. The alpha
		// is fixed at 1, so the alpha of the ground texture has no effect on the landscape.
		const char *const terrain_fragment = R"(#version 110
// The ground texture of the height map's landscape, lit per vertex.
uniform sampler2D ground_map;
varying vec2 uv;
varying vec4 light;

void main()
{
	gl_FragColor = vec4(texture2D(ground_map, uv).rgb * light.rgb, 1.0);
}
)";

		// The first string of each entry is the name of a uniform in the two programs above. The
		// count 8 appears three times over, here, in the uniform arrays and in the shader's loop,
		// and has to change in all of them together.
		std::vector<P> terrain_parameters()
		{
			return {P::automatic_value("world", "world_matrix_triple_vec4"),
				P::automatic_array("light_position", "light_position_array", 8),
				P::automatic_array("light_attenuation", "light_attenuation_array", 8),
				P::automatic_array("light_diffuse", "derived_light_diffuse_color_array", 8),
				P::automatic_array("light_ambient", "derived_light_ambient_color_array", 8),
				P::automatic_value("scene_color", "derived_scene_color"),
				P::automatic_texture("ground_map", "texture_2d", "textures/ground.dds")};
		}

		// Written unchanged as README.txt. It describes the result of new_world_files line by
		// line, so a file added, moved or resized there needs its line changed here.
		const char *const readme = R"(A world written by loamwick-tool new-world: the smallest world the viewer shows whole.
Start the viewer in low/, medium/ or high/ and press F1 (the map), F2 (the height map) or
F3 (the map with static instancing); loamwick-tool check tells whether a changed world
still loads. One line per file:

low/config.xml                  the configuration of material quality low: fixed function, no shaders
medium/config.xml               medium: shaders and the water's reflection
high/config.xml                 high: shaders, reflection and shadows
data/                           the directory archive every config.xml lists (as ../data)
data/meshs.xml                  the mesh list: the floor mesh of every tile
data/textures.xml               the texture list: the pictures below and the frame buffers' targets
data/materials.xml              the material list: the names the engine asks for
data/shaders.xml                the shader list: the landscape's program at medium and high
data/frame-buffers.xml          "reflection" (medium, high) and "shadow" (high)
data/maps/startmap.gvx          the map of F1 and F3: 4 x 4 tiles of tile 1, one lamp for the night
data/3dobjects/structures/wall1.q3d   the floor of every tile, 3 x 3 metres
data/textures/ground.dds        the ground of tile 1 and of the landscape (DXT1 with mipmaps)
data/textures/water.dds         the water of water tiles (tile value 0)
data/textures/sky.dds           the sky box, a cube map
data/terrain/map.dds            the height map of F2: flat, 66 x 66 pixels, one patch
data/shaders/terrain.vert       the landscape's vertex program
data/shaders/terrain.frag       the landscape's fragment program

loamwick-tool import-mesh, import-texture and import-tiled add to this world; pack puts its
data into one zip archive.
)";
	}

	namespace
	{
		// The keys are paths relative to the world's folder, with forward slashes. A key assigned
		// twice keeps only the later contents.
		std::map<std::string, std::string> new_world_files()
		{
			std::map<std::string, std::string> files;
			// Puts the prefix data/ before the name, so "maps/startmap.gvx" is stored as
			// "data/maps/startmap.gvx". The lists use the name without the prefix, because data/
			// is the root of the archive.
			auto data = [&](const std::string &name, std::string bytes) { files["data/" + name] = std::move(bytes); };

			// The encoded textures are kept as objects because they are needed twice: for the
			// bytes of the file and, through texture_entry, for the matching entry in the texture
			// list.
			const EncodedTexture ground = encode_texture(pattern(64, {88, 150, 62}, {102, 166, 70}, 8, true),
				TextureEncoding::automatic);
			const EncodedTexture water = encode_texture(pattern(32, {40, 92, 170}, {48, 104, 182}, 4, false),
				TextureEncoding::automatic);
			data("textures/ground.dds", ground.bytes);
			data("textures/water.dds", water.bytes);
			data("textures/sky.dds", sky_box_texture());
			data("terrain/map.dds", flat_height_map());
			data("maps/startmap.gvx", start_map());
			data("3dobjects/structures/wall1.q3d", write_q3d(floor_tile_mesh("floor")));
			data("shaders/terrain.vert", terrain_vertex);
			data("shaders/terrain.frag", terrain_fragment);

			// The path under which the mesh was stored above; the list entry and its note both use
			// it.
			const std::string floor = "3dobjects/structures/wall1.q3d";
			data("meshs.xml", annotate_list(meshs_xml({floor}),
								  "Every mesh of the world. The map's tiles all use the floor mesh.",
								  {{floor, "The floor of every tile; the map gives each tile its material."}}));

			// Written by hand because sky_box_texture returns bare bytes, with no EncodedTexture
			// to derive an entry from. Clamping keeps filtering at the border of a face from
			// reaching its opposite edge.
			TextureEntry sky{"textures/sky.dds", "textures/sky.dds", "RGB8", "cube_map_texture", "clamp_to_edge",
				"none"};
			// The last two textures have no file. The frame buffers below name them as their
			// targets, so the names must agree.
			data("textures.xml",
				annotate_list(textures_xml({texture_entry("textures/ground.dds", ground),
										 texture_entry("textures/water.dds", water), sky},
								  {{"reflection_map"}, {"shadow_map"}}),
					"Every texture: the pictures in textures/ and the targets of the frame buffers.",
					{{"textures/ground.dds", "The ground of tile 1 and of the landscape."},
						{"textures/water.dds", "The water of water tiles."},
						{"textures/sky.dds", "The sky box: a cube map, not mipmapped (its seams would speckle)."},
						{"reflection_map", "What the reflection pass draws, for the water's reflection."},
						{"shadow_map", "The shadow frame buffer's target."}}));

			// Only the sky passes false for lit; the other materials keep the default.
			const auto simple = [](const std::string &texture, bool lit = true) {
				return SubMaterialEntry::simple(texture, false, lit);
			};
			// An empty member falls back to the next lower quality. The terrain has a simple
			// member for low and a shader pass for medium, and its empty last member makes high
			// use that same pass.
			data("materials.xml",
				annotate_list(
					materials_xml({{"sky box", {}, simple("textures/sky.dds", false), {}, {}},
						{"tiles/tile1.bmp", {}, simple("textures/ground.dds"), {}, {}},
						{"water", {}, simple("textures/water.dds"), {}, {}},
						{"reflection", {}, simple("textures/water.dds"), {}, {}},
						{"terrain", {}, simple("textures/ground.dds"),
							SubMaterialEntry::shader_pass("terrain", terrain_parameters()), {}}}),
					"Every material. The engine asks for these names itself; each quality takes its own "
					"member or the next lower one.",
					{{"sky box", "The sky around the camera, from the first frame on; not lit."},
						{"tiles/tile1.bmp", "Tiles of value 1 on the map (tile N has tiles/tileN.bmp)."},
						{"water", "Water tiles (value 0) without reflections (low)."},
						{"reflection", "Water tiles when reflections are used (medium, high)."},
						{"terrain", "The height map's landscape (F2); at medium and high a shader builds its "
									"packed vertices."}}));
			// The name "terrain" is what the shader pass of the terrain material refers to, and
			// the two paths are those stored above.
			data("shaders.xml",
				annotate_list(shaders_xml({{"terrain", "shaders/terrain.vert", "shaders/terrain.frag"}}),
					"Every shader program.", {{"terrain", "The landscape at medium and high quality."}}));
			data("frame-buffers.xml",
				annotate_list(frame_buffers_xml({{"reflection", 512, 512, {"reflection_map"}},
								  {"shadow", 512, 512, {"shadow_map"}}}),
					"Every frame buffer the configurations may ask for.",
					{{"reflection", "The water's reflection, drawn when use_reflections is on."},
						{"shadow", "Fetched when use_shadows is on."}}));

			// The path is relative to the folder of each config.xml: from low/, "../data" leads to
			// data/. One list serves all three since their folders lie at the same depth.
			const std::vector<std::pair<std::string, std::string>> archives = {{"dir", "../data"}};
			// The last flag stands for shadows, which only high turns on. The two before it,
			// shaders and reflection, are on for both medium and high.
			files["low/config.xml"] = config_xml(archives, {"low", false, false, false});
			files["medium/config.xml"] = config_xml(archives, {"medium", true, true, false});
			files["high/config.xml"] = config_xml(archives, {"high", true, true, true});
			files["README.txt"] = readme;
			return files;
		}

		// Takes exactly one name and no options. Failures leave as exceptions, so the return value
		// is 0 whenever the end is reached.
		int run_new_world(const std::vector<std::string> &arguments, const Output &output)
		{
			const ParsedArguments parsed = parse_arguments(arguments, {});
			expect_names(parsed, 1, 1);
			const auto files = new_world_files();
			write_new_folder(parsed.names[0], files);
			// The count covers everything in the map: 13 files under data/, three configurations
			// and the readme make 17.
			output.out << "New world in " << parsed.names[0] << ": " << files.size() << " files, a " << map_size
					   << " x " << map_size << " map and a flat height map. Start the viewer in "
					   << (std::filesystem::path(parsed.names[0]) / "low").string() << " (or medium, high).\n";
			return 0;
		}
	}

	// Joins the command's name and help to run_new_world. The help repeats the map size and the
	// resource names, so it has to follow new_world_files.
	Command new_world_command()
	{
		return {"new-world", "DIR", "writes the smallest complete world into DIR",
			"Writes the smallest world the viewer shows whole into DIR, which must not exist or be\n"
			"empty: config.xml for each material quality (low/, medium/, high/), the directory\n"
			"archive data/ with the five resource lists, every resource the engine asks for by\n"
			"name (the \"sky box\" material, the \"reflection\" and \"shadow\" frame buffers, the\n"
			"floor mesh of the tiles, the \"water\", \"reflection\" and \"terrain\" materials),\n"
			"one tile material, a 4 x 4 map and a flat height map. README.txt says what each\n"
			"file is for; the lists carry comments.\n",
			run_new_world};
	}
}
