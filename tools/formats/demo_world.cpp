/*
 * Writes a complete demo world below a root directory: start map, meshes, height map, textures,
 * shaders, the XML lists that describe them and one configuration for each of three quality
 * levels. Each file goes through one writer, which also records its size in the summary that is
 * returned. The parts refer to each other only by name: materials name textures and programs, and
 * frame buffers name render textures, so a name has to change everywhere at once. The map is built
 * first, because its tile and object counts decide whether the merged meshes fit 16-bit indices.
 */
#include "formats/demo_world.hpp"

#include "formats/dds_writer.hpp"
#include "formats/demo_meshes.hpp"
#include "formats/demo_resources.hpp"
#include "formats/demo_shaders.hpp"
#include "formats/demo_shadows.hpp"
#include "formats/demo_textures.hpp"
#include "formats/image_writers.hpp"
#include "formats/j2k_writer.hpp"
#include "formats/noise.hpp"
#include "formats/zip_writer.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <tuple>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>

namespace loamwick::formats::demo
{
	namespace
	{
		using P = ParameterEntry;

		// The highest vertex count accepted for one material's merged mesh.
		constexpr std::uint32_t merge_limit = 65535;
		// The one name shared by the render texture, the frame buffer that draws into it and the
		// material that samples it.
		const std::string reflection_texture = "reflection_map";

		// Keeps a reference to the summary, which therefore has to outlive the writer.
		class Writer
		{
		public:
			Writer(std::filesystem::path root, DemoSummary &summary)
				: root(std::move(root)), summary(summary)
			{
			}

			// Writes one file below the root, creating its directories and replacing an earlier
			// file of that name.
			void file(const std::string &relative, const std::string &bytes)
			{
				const std::filesystem::path path = root / relative;
				std::filesystem::create_directories(path.parent_path());
				std::ofstream out(path, std::ios::binary | std::ios::trunc);
				out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
				// One check covers opening and writing, since a stream that didn't open fails on
				// the write as well.
				if (!out)
				{
					throw std::runtime_error("Can't write " + path.string());
				}
				// Recorded only after the check, so a file that failed is not listed.
				summary.files[relative] = bytes.size();
			}

			void data(const std::string &name, const std::string &bytes)
			{
				file(layout::data + "/" + name, bytes);
			}

		private:
			std::filesystem::path root;
			DemoSummary &summary;
		};

		std::string dds_bytes(const DdsPixelFormat &format, const RgbaImage &image)
		{
			return make_dds(format, mip_chain(image)).bytes();
		}

		// What the texture list says and the bytes behind it. An entry in the update archive
		// reuses the name of one in the directory and so needs no second description.
		struct Textures
		{
			std::vector<TextureEntry> entries;
			/// File name → bytes for the directory archive and for the update archive.
			std::vector<std::pair<std::string, std::string>> in_directory;
			std::vector<std::pair<std::string, std::string>> in_zip;
		};

		Textures make_textures(const DemoOptions &options)
		{
			const std::uint32_t s = options.texture_size();
			Textures t;
			// Uses one string as the texture's name, its file name and its name in the archive, so
			// the three can't drift apart. The bytes are taken by value and moved, which spares a
			// copy of a large picture.
			auto add = [&](const std::string &name, const std::string &format, std::string bytes) {
				t.entries.push_back({name, name, format});
				t.in_directory.emplace_back(name, std::move(bytes));
			};
			add("textures/grass.dds", "RGB_DXT1", dds_bytes(DdsPixelFormat::dxt1(), grass_texture(s)));
			// The TGA, BMP and PNG pictures are flipped because their decoder delivers the rows
			// the other way up; the DDS ones keep row 0 at t = 0.
			add("textures/meadow.tga", "RGB8", encode_tga(flipped(meadow_texture(s))));
			add("textures/dirt.dds", "RGBA_DXT5", dds_bytes(DdsPixelFormat::dxt5(), dirt_texture(s)));
			add("textures/paving.bmp", "RGB8", encode_bmp(flipped(paving_texture(s))));
			add("textures/mud.dds", "RGBA8", dds_bytes(DdsPixelFormat::a8r8g8b8(), mud_texture(s)));
			add("textures/marsh.dds", "RGB8", dds_bytes(DdsPixelFormat::r5g6b5(), marsh_texture(s)));
			// Two channels are enough here: the picture holds the wave's x and y in red and green
			// and nothing in blue.
			add("textures/water_normal.dds", "LA8",
				dds_bytes(DdsPixelFormat::ati2(), water_normal_texture(s)));
			// One channel is enough, as the rock is painted with equal red, green and blue.
			add("textures/rock.dds", "L8", dds_bytes(DdsPixelFormat::ati1(), rock_texture(s)));
			add("textures/cliff.dds", "RGB_DXT1", dds_bytes(DdsPixelFormat::dxt1(), cliff_texture(s)));
			add("textures/plaster.jp2", "RGB8", encode_jp2(plaster_texture(s), 3));
			add("textures/roof.dds", "RGB_DXT1", dds_bytes(DdsPixelFormat::dxt1(), roof_texture(s)));
			add("textures/trees.dds", "RGBA_DXT5", dds_bytes(DdsPixelFormat::dxt5(), tree_texture(s)));
			add("textures/wood.png", "RGB8", encode_png(flipped(wood_texture(s / 2)), false));
			add("textures/lamp.bmp", "RGB8", encode_bmp(flipped(lamp_texture(s / 4))));

			// The update archive brings the finished sand, water and sky; the directory keeps the
			// grey stand-ins they replace.
			const RgbaImage grey = placeholder_texture(s);
			add("textures/sand.png", "RGB8", encode_png(flipped(grey)));
			t.in_zip.emplace_back("textures/sand.png", encode_png(flipped(sand_texture(s))));
			add("textures/water.dds", "RGB_DXT1", dds_bytes(DdsPixelFormat::dxt1(), grey));
			t.in_zip.emplace_back("textures/water.dds",
				dds_bytes(DdsPixelFormat::dxt1(), water_texture(s)));

			add("textures/field_grass.dds", "RGB_DXT1",
				dds_bytes(DdsPixelFormat::dxt1(), field_grass_texture(s)));
			add("textures/landscape.dds", "RGBA8",
				dds_bytes(DdsPixelFormat::a8r8g8b8(), landscape_texture(s)));

			// The outer list has one element per face, each holding that face's whole mip chain.
			// The faces must arrive in the order +X, -X, +Y, -Y, +Z, -Z, which is how the sky
			// functions return them.
			const auto cube = [](const std::array<RgbaImage, 6> &faces) {
				std::vector<std::vector<RgbaImage>> levels;
				for (const auto &face : faces)
				{
					levels.push_back(mip_chain(face));
				}
				return make_dds_cube_map(DdsPixelFormat::x8r8g8b8(), dds::all_faces, levels).bytes();
			};
			// No mipmapping: where the cube's triangles meet, derivatives would pick far too coarse
			// a level and speckle the seams.
			const auto sky_entry = [](const std::string &name) {
				return TextureEntry{name, name, "RGB8", "cube_map_texture", "clamp_to_edge", "none"};
			};
			const std::uint32_t sky_size = options.sky_size();
			t.entries.push_back(sky_entry("textures/sky.dds"));
			// The directory gets the flat grey sky and the update archive the painted one under
			// the same name. The night sky exists only in the directory.
			t.in_directory.emplace_back("textures/sky.dds", cube(sky_faces(sky_size, true)));
			t.in_zip.emplace_back("textures/sky.dds", cube(sky_faces(sky_size, false)));
			t.entries.push_back(sky_entry("textures/sky_night.dds"));
			t.in_directory.emplace_back("textures/sky_night.dds", cube(night_sky_faces(sky_size)));
			return t;
		}

		// Writes a byte colour as "r g b a" text with alpha 1. Dividing by a float matters: a bare
		// byte would be streamed as a character. The day haze's first byte, 174, becomes 0.682353.
		std::string colour_text(const std::array<std::uint8_t, 3> &bytes)
		{
			std::ostringstream text;
			text << bytes[0] / 255.0f << " " << bytes[1] / 255.0f << " " << bytes[2] / 255.0f << " 1";
			return text.str();
		}

		std::vector<P> haze_parameters()
		{
			return {P::automatic_value("camera_position", "camera_position"),
				P::automatic_value("fog_colour", "fog_color"),
				P::automatic_value("fog_params", "fog_params")};
		}

		// Takes its first list by value, so the caller's list stays as it was.
		std::vector<P> with(std::vector<P> p, const std::vector<P> &more)
		{
			p.insert(p.end(), more.begin(), more.end());
			return p;
		}

		// The eight lights, the object's transform and the haze; the first light's highlight
		// for the per-pixel programs.
		std::vector<P> lighting_parameters(bool highlights,
			const std::string &specular = "derived_light_specular_color")
		{
			// The arrays are asked for with 8 elements, the number of lights the shared lighting
			// code adds up; the two have to change together.
			std::vector<P> p = {P::automatic_value("world", "world_matrix_triple_vec4"),
				P::automatic_array("light_position", "light_position_array", 8),
				P::automatic_array("light_attenuation", "light_attenuation_array", 8),
				P::automatic_array("light_diffuse", "derived_light_diffuse_color_array", 8),
				P::automatic_array("light_ambient", "derived_light_ambient_color_array", 8),
				P::automatic_value("scene_color", "derived_scene_color")};
			// Only programs that compute a highlight get these two. The highlight is the first
			// light's alone, hence index 0.
			if (highlights)
			{
				p.push_back(P::automatic_light("light_specular", specular, 0));
				p.push_back(P::automatic_value("shininess", "surface_shininess"));
			}
			return with(p, haze_parameters());
		}

		// Default stream formatting, six significant digits: 1 / 16 becomes "0.0625".
		std::string number_text(float value)
		{
			std::ostringstream text;
			text << value;
			return text.str();
		}

		std::vector<P> textured(bool per_pixel, const std::string &texture, float alpha_threshold,
			float detail)
		{
			std::vector<P> p = lighting_parameters(per_pixel);
			p.push_back(P::automatic_texture("diffuse_map", "texture_2d", texture));
			p.push_back(P::constant("alpha_threshold", "float", number_text(alpha_threshold)));
			// The finer look at the texture belongs to the per-pixel program, so for the
			// per-vertex one the detail argument is dropped.
			if (per_pixel)
			{
				p.push_back(P::constant("detail", "float", number_text(detail)));
			}
			return p;
		}

		/// Ground shows a finer look at its texture at high quality.
		constexpr float ground_detail = 0.5f;

		// Fixed function at low, per-vertex shading at medium, per-pixel at high.
		MaterialEntry lit_material(const std::string &name, const std::string &texture,
			bool transparent = false, SurfaceEntry surface = {}, float detail = 0.0f)
		{
			// The fern's texels have alpha 0 or 1, and 0.5 separates them. The 0 of opaque
			// materials also makes the shadow pass use the plain caster, which reads no texture.
			const float threshold = transparent ? 0.5f : 0.0f;
			return {name, surface, SubMaterialEntry::simple(texture, transparent),
				SubMaterialEntry::shader_pass("lit_vertex", textured(false, texture, threshold, 0.0f)),
				with_sun_shadows(
					SubMaterialEntry::shader_pass("lit_pixel", textured(true, texture, threshold, detail)),
					texture, threshold)};
		}

		// An opaque lit material with the finer look at its texture switched on.
		MaterialEntry ground_material(const std::string &name, const std::string &texture,
			SurfaceEntry surface = {})
		{
			return lit_material(name, texture, false, surface, ground_detail);
		}

		// The meaning of the last argument depends on the first: with the reflection it is the
		// strength of the ripples, a single number, and without it a colour of four numbers that
		// stands in for the sky.
		std::vector<P> water_parameters(bool reflection, const std::string &constant)
		{
			// Water takes the highlight's parameters at medium quality too, unlike the other lit
			// materials.
			std::vector<P> p = lighting_parameters(true);
			p.push_back(P::automatic_texture("normal_map", "texture_2d", "textures/water_normal.dds"));
			p.push_back(P::automatic_texture("water_map", "texture_2d", "textures/water.dds"));
			if (reflection)
			{
				p.push_back(P::automatic_texture("reflection_map", "texture_2d", reflection_texture));
				p.push_back(P::automatic_value("reflection_matrix", "reflection_matrix"));
				p.push_back(P::constant("ripple", "float", constant));
			}
			else
			{
				p.push_back(P::constant("sky_colour", "vec4", constant));
			}
			return p;
		}

		// Low quality draws the bare texture, medium the sky program with a neutral tint and high
		// the same program with the tint given here.
		MaterialEntry sky_material(const std::string &name, const std::string &texture,
			const std::array<std::uint8_t, 3> &haze, const std::string &high_tint)
		{
			// Takes over the sky's texture by reference, which is fine because it is called only
			// before this function returns.
			auto sky = [&](const std::string &tint) {
				return SubMaterialEntry::shader_pass("sky",
					{P::automatic_value("world", "world_matrix_triple_vec4"),
						P::automatic_texture("sky_map", "texture_cube", texture),
						P::constant("tint", "vec4", tint),
						P::automatic_value("fog_colour", "fog_color"),
						P::automatic_light("sun_position", "light_position", 0),
						P::automatic_light("sun_colour", "light_diffuse_color", 0)});
			};
			// The emission is the haze: the colour the far world fades into.
			SurfaceEntry surface;
			// Must be the haze the sky's lower half was painted with, or an edge would show where
			// the far land meets the sky.
			surface.emission = colour_text(haze);
			return {name, surface, SubMaterialEntry::simple(texture, false, false), sky("1 1 1 1"),
				sky(high_tint)};
		}

		// Near and far land share this list and differ in their water level and texture scale. The
		// texture names repeat those made for the archives, and the sand is the one the update
		// archive replaces.
		std::vector<P> terrain_parameters(bool per_pixel, float extent, float water_level,
			float texture_scale)
		{
			// The glint on the water takes the light's own highlight: the land is matt.
			std::vector<P> p = lighting_parameters(per_pixel, "light_specular_color");
			p.push_back(P::automatic_texture("grass_map", "texture_2d", "textures/field_grass.dds"));
			p.push_back(P::automatic_texture("rock_map", "texture_2d", "textures/cliff.dds"));
			p.push_back(P::automatic_texture("sand_map", "texture_2d", "textures/sand.png"));
			p.push_back(P::automatic_texture("normal_map", "texture_2d", "textures/water_normal.dds"));
			p.push_back(P::automatic_texture("colour_map", "texture_2d", "textures/landscape.dds"));
			p.push_back(P::constant("water_level", "float", number_text(water_level)));
			p.push_back(P::constant("extent", "float", number_text(extent)));
			p.push_back(P::constant("texture_scale", "float", number_text(texture_scale)));
			return p;
		}

		std::vector<MaterialEntry> make_materials(const DemoOptions &options)
		{
			SurfaceEntry matt;
			SurfaceEntry glossy;
			glossy.specular = "0.25 0.25 0.25 1";
			glossy.shininess = 24.0f;
			SurfaceEntry wet;
			wet.specular = "0.9 0.9 0.85 1";
			wet.shininess = 80.0f;

			// The fifth entry must stay the meadow: its low pass is replaced by index after the
			// list, so an entry added before it would hand that pass to another material. Tile
			// names are "tiles/tile", the tile's number and ".bmp", and the vertex count further
			// down builds the same names.
			std::vector<MaterialEntry> m = {
				ground_material("tiles/tile1.bmp", "textures/grass.dds"),
				ground_material("tiles/tile2.bmp", "textures/dirt.dds"),
				ground_material("tiles/tile3.bmp", "textures/sand.png"),
				ground_material("tiles/tile4.bmp", "textures/paving.bmp", glossy),
				ground_material("tiles/tile5.bmp", "textures/meadow.tga"),
				ground_material("tiles/tile231.bmp", "textures/mud.dds", glossy),
				ground_material("tiles/tile232.bmp", "textures/marsh.dds"),
				ground_material("3dobjects/structures/floor", "textures/grass.dds"),
				lit_material("3dobjects/nature/pine", "textures/trees.dds"),
				lit_material("3dobjects/nature/broadleaf", "textures/trees.dds"),
				lit_material("3dobjects/nature/bush", "textures/trees.dds"),
				lit_material("3dobjects/nature/fern", "textures/trees.dds", true),
				lit_material("3dobjects/nature/rock", "textures/rock.dds", false, glossy),
				lit_material("3dobjects/structures/house_wall", "textures/plaster.jp2"),
				lit_material("3dobjects/structures/house_roof", "textures/roof.dds", false, glossy),
				lit_material("3dobjects/structures/fence", "textures/wood.png"),
				lit_material("3dobjects/structures/lamp", "textures/lamp.bmp", false, glossy),
			};
			// The meadow blends over grass at low quality: its tiles carry no vertex colour, so
			// the lit alpha of 1 shows the second texture.
			m[4].low = SubMaterialEntry::complex("textures/grass.dds", "textures/meadow.tga");

			// Medium and high run the same program and differ only in the sky colour they mix in.
			m.push_back({"water", wet, SubMaterialEntry::simple("textures/water.dds"),
				SubMaterialEntry::shader_pass("water", water_parameters(false, "0.8 0.85 0.9 1")),
				SubMaterialEntry::shader_pass("water", water_parameters(false, "0.85 0.9 0.95 1"))});
			// Reuses the water's textures and surface but samples the reflection; its ripples are
			// twice as strong at high quality as at medium.
			m.push_back({"reflection", wet, SubMaterialEntry::simple("textures/water.dds"),
				SubMaterialEntry::shader_pass("reflection", water_parameters(true, "0.3")),
				SubMaterialEntry::shader_pass("reflection", water_parameters(true, "0.6"))});

			m.push_back(sky_material("sky box", "textures/sky.dds", day_haze, "1.03 1.0 0.97 1"));
			m.push_back(sky_material("sky box night", "textures/sky_night.dds", night_haze, "1 1 1 1"));
			// The height map's size less 2, handed alike to the near and the far land so that both
			// place the landscape's tint in the same way.
			const auto extent = static_cast<float>(options.height_map_size() - 2);
			SurfaceEntry land;
			land.shininess = 60.0f;
			// Low blends grass and water by the height map's alpha, which marks the river.
			m.push_back({"terrain", land,
				SubMaterialEntry::complex("textures/field_grass.dds", "textures/water.dds"),
				SubMaterialEntry::shader_pass("terrain",
					terrain_parameters(false, extent, landscape_water_level, 1.0f)),
				SubMaterialEntry::shader_pass("terrain_fine",
					terrain_parameters(true, extent, landscape_water_level, 1.0f))});
			// The land beyond the world's edge, out to the horizon: the landscape's fields
			// without water or rock, with texture coordinates in world units. Seen from afar at
			// low quality, its grass blends into one colour.
			constexpr float no_water = -1000.0f;
			// The texture coordinates are world units here, so the grass repeats every 16 units.
			// The water level of -1000 lies far below the land, so no ground counts as flooded.
			constexpr float grass_scale = 1.0f / 16.0f;
			m.push_back({"sky box ground", matt, SubMaterialEntry::simple("textures/field_grass.dds"),
				SubMaterialEntry::shader_pass("terrain",
					terrain_parameters(false, extent, no_water, grass_scale)),
				SubMaterialEntry::shader_pass("terrain_fine",
					terrain_parameters(true, extent, no_water, grass_scale))});
			// Has to run after the last material is added: it walks the finished list and picks
			// its entries by name.
			keep_ground_from_casting(m);
			return m;
		}

		// Writes both sources of every program and returns the entries for the shader list. The
		// program names are the ones the materials' passes ask for.
		std::vector<ShaderEntry> make_shaders(Writer &writer)
		{
			// The reflection is paired with the water's vertex program, so changing what that
			// program hands on affects both fragment programs.
			std::vector<std::tuple<std::string, std::string, std::string>> programs = {
				{"lit_vertex", lit_vertex_program(), lit_vertex_fragment()},
				{"lit_pixel", lit_pixel_program(), lit_pixel_fragment()},
				{"sky", sky_program(), sky_fragment()},
				{"water", water_program(), water_fragment()},
				{"reflection", water_program(), reflection_fragment()},
				{"terrain", terrain_program(false), terrain_fragment(false)},
				{"terrain_fine", terrain_program(true), terrain_fragment(true)}};
			// The shadow passes name these programs, so they are added before any file is written
			// and go through the same loop.
			for (const auto &program : shadow_programs())
			{
				programs.emplace_back(program.name, program.vertex, program.fragment);
			}
			std::vector<ShaderEntry> entries;
			for (const auto &[name, vertex, fragment] : programs)
			{
				// The program's name gives both file names: "lit_pixel" becomes
				// shaders/lit_pixel.vert and shaders/lit_pixel.frag.
				const std::string vertex_file = "shaders/" + name + ".vert";
				const std::string fragment_file = "shaders/" + name + ".frag";
				writer.data(vertex_file, vertex);
				writer.data(fragment_file, fragment);
				entries.push_back({name, vertex_file, fragment_file});
			}
			return entries;
		}

		// Keyed by the names the map's objects use, which are also the file names. The map keeps
		// its keys sorted, so the files and the mesh list come out in the same order on each run.
		std::map<std::string, Q3dFile> make_meshes()
		{
			std::map<std::string, Q3dFile> meshes;
			meshes[mesh_names::floor] = floor_tile_mesh("floor");
			meshes[mesh_names::pines[0]] = pine_mesh(6.5f, 1);
			meshes[mesh_names::pines[1]] = pine_mesh(9.0f, 2);
			meshes[mesh_names::broadleaves[0]] = broadleaf_mesh(6.0f, 3);
			meshes[mesh_names::broadleaves[1]] = broadleaf_mesh(7.8f, 4);
			meshes[mesh_names::bushes[0]] = bush_mesh(5);
			meshes[mesh_names::bushes[1]] = bush_mesh(6);
			meshes[mesh_names::ferns[0]] = fern_mesh(7);
			meshes[mesh_names::ferns[1]] = fern_mesh(8);
			meshes[mesh_names::rocks[0]] = rock_mesh(0.5f, 9);
			meshes[mesh_names::rocks[1]] = rock_mesh(0.9f, 10);
			meshes[mesh_names::rocks[2]] = rock_mesh(1.5f, 11);
			meshes[mesh_names::houses[0]] = house_mesh(5.0f, 4.0f, 2.8f, 1.8f);
			meshes[mesh_names::houses[1]] = house_mesh(7.0f, 4.6f, 3.0f, 2.2f);
			meshes[mesh_names::houses[2]] = house_mesh(4.6f, 4.6f, 4.6f, 2.4f);
			meshes[mesh_names::fence] = fence_mesh();
			meshes[mesh_names::lamp_post] = lamp_post_mesh();
			return meshes;
		}

		// Keeps the slash, so that a material name can be appended directly: "a/b/c" gives "a/b/".
		// A name without a slash gives an empty string.
		std::string directory_of(const std::string &name)
		{
			const auto slash = name.rfind('/');
			return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
		}

		// Static instancing merges every object of a material into one mesh of at most 65535
		// vertices (the whole map lies in one of its cells): check that the map stays within it.
		void count_merged_vertices(const StartMap &map, const std::map<std::string, Q3dFile> &meshes,
			DemoSummary &summary)
		{
			// The tile counts have to be in the summary by now; every tile is an instance of the
			// one floor mesh.
			for (const auto &[tile, count] : summary.tiles)
			{
				// Water tiles go by a name of their own, the rest by their number: tile 231 counts
				// towards "tiles/tile231.bmp".
				const std::string material = tile == tile_water
					? std::string("water")
					: "tiles/tile" + std::to_string(tile) + ".bmp";
				summary.merged_vertices[material] +=
					count * static_cast<std::uint32_t>(meshes.at(mesh_names::floor).vertices.size());
			}
			for (const auto &[name, count] : map.object_counts)
			{
				// Throws when the map places an object for which no mesh was made.
				const Q3dFile &mesh = meshes.at(name);
				if (mesh.sub_meshes.size() != 1)
				{
					continue; // never merged
				}
				// A mesh names its material relative to its own directory. Adding up matters,
				// since different meshes with the same material end up in one merged mesh.
				summary.merged_vertices[directory_of(name) + mesh.sub_meshes[0].material] +=
					count * static_cast<std::uint32_t>(mesh.vertices.size());
			}
			// Runs after both loops, because a total is final only once tiles and objects are in.
			for (const auto &[material, vertices] : summary.merged_vertices)
			{
				// With a floor of 4 vertices, 16383 tiles of one kind make 65532 and pass, while
				// 16384 make 65536 and are refused.
				if (vertices > merge_limit)
				{
					throw std::runtime_error("Static instancing would merge " + std::to_string(vertices) +
						" vertices of material '" + material + "', more than 16-bit indices reach.");
				}
			}
		}

		std::string height_map_bytes(std::uint32_t size)
		{
			// Two bytes per texel: the low one holds the height from the image's red, the high one
			// its alpha. Only the full-size level is written, without a mip chain.
			const DdsPixelFormat l8a8 = DdsPixelFormat::packed(dds::rgb | dds::alpha_pixels, 16,
				0x00FF, 0, 0, 0xFF00);
			return make_dds(l8a8, {height_map_image(size)}).bytes();
		}
	}

	// Works in two passes, because the hills can be spread over their full range only when the
	// lowest and the highest are known. The second pass carves the river, flattens the edge and
	// stores the height in red and the water's share in alpha.
	RgbaImage height_map_image(std::uint32_t size)
	{
		// The height that red 255 stands for, so one step of red is about 0.125 units.
		constexpr float height_scale = 32.0f;
		constexpr float bed = 0.2f;
		constexpr float rim = 3.0f;
		const float s = static_cast<float>(size);
		std::vector<float> hills(static_cast<std::size_t>(size) * size);
		for (std::uint32_t y = 0; y < size; ++y)
		{
			for (std::uint32_t x = 0; x < size; ++x)
			{
				const float u = static_cast<float>(x) / s;
				const float v = static_cast<float>(y) / s;
				const float rolling = plane_fractal(u * 5.0f, v * 5.0f, 5, 301);
				// Folds the noise at its middle: 1 where it is 0.5, 0 at either end. Squaring it
				// below narrows the crests into ridges.
				const float ridges =
					1.0f - std::abs(plane_fractal(u * 3.0f + 7.0f, v * 3.0f, 4, 303) * 2.0f - 1.0f);
				hills[static_cast<std::size_t>(y) * size + x] = 0.35f * rolling + 0.65f * ridges * ridges;
			}
		}
		// The map must be large enough to hold differing samples: with a range of 0 the division
		// in the second pass has no usable result.
		const auto [low, high] = std::minmax_element(hills.begin(), hills.end());
		const float lowest = *low;
		const float range = *high - lowest;
		RgbaImage image(size, size);
		for (std::uint32_t y = 0; y < size; ++y)
		{
			for (std::uint32_t x = 0; x < size; ++x)
			{
				const float u = static_cast<float>(x) / s;
				const float v = static_cast<float>(y) / s;
				const float hill = (hills[static_cast<std::size_t>(y) * size + x] - lowest) / range;
				// A river valley winding across the land, its bed below the water.
				const float river = std::abs(v - 0.5f - 0.16f * std::sin(u * 7.0f));
				// 0 within 0.012 of the river's middle and 1 from 0.2 outwards, so the banks rise
				// gently.
				const float valley = smoothstep(0.012f, 0.2f, river);
				// In the river only the bed's 0.2 is left. Away from it the land runs from 3.2 at
				// the lowest hill to 0.2 + 27.8 + 3 = 31 at the highest, just under the scale of
				// 32, so no summit is cut off.
				float height = bed + (28.0f - bed) * hill * hill * valley + 3.0f * valley;
				// Towards the edge the land settles into a plain a little above the water.
				const float edge = static_cast<float>(std::min(std::min(x, size - 1 - x),
					std::min(y, size - 1 - y)));
				// The outermost texels are exactly the rim's 3 units high, and the full relief is
				// reached 12 percent of the size inwards. The size has to be above 16, or the two
				// limits would change places.
				height = mix(rim, height, smoothstep(2.0f, 0.12f * s, edge));
				// Goes from 1 to 0 across the 0.2 units on either side of the water level, one
				// half at the level itself, which gives the shore a soft edge.
				const float water = 1.0f - smoothstep(landscape_water_level - 0.2f,
					landscape_water_level + 0.2f, height);
				std::uint8_t *p = image.at(x, y);
				// The rim's 3 units become 3 / 32 * 255 = 23.9, stored as 24. Green and blue stay
				// 0, as the file's format has no room for them.
				p[0] = static_cast<std::uint8_t>(std::lround(clamp01(height / height_scale) * 255.0f));
				p[1] = 0;
				p[2] = 0;
				p[3] = static_cast<std::uint8_t>(std::lround(water * 255.0f));
			}
		}
		return image;
	}

	// Builds everything in one go and returns what was written. Any failure is thrown, and the
	// files written up to then stay on the disk.
	DemoSummary write_demo_world(const std::filesystem::path &root, const DemoOptions &options)
	{
		DemoSummary summary;
		Writer writer(root, summary);

		const StartMap map = build_start_map(options.map_plan());
		writer.data(layout::start_map, write_map(map.file));
		summary.map_width = map.file.width;
		summary.map_height = map.file.height;
		// Counting here also prepares the check of the merged vertices, which reads these numbers.
		for (const std::uint8_t t : map.file.tiles)
		{
			++summary.tiles[t];
		}
		summary.objects = map.object_counts;
		summary.object_count = static_cast<std::uint32_t>(map.file.objects.size());
		summary.light_count = static_cast<std::uint32_t>(map.file.lights.size());

		const auto meshes = make_meshes();
		std::vector<std::string> mesh_list;
		for (const auto &[name, mesh] : meshes)
		{
			writer.data(name, write_q3d(mesh));
			mesh_list.push_back(name);
		}
		// Needs the map, the meshes and the tile counts, so it can't move further up.
		count_merged_vertices(map, meshes, summary);

		summary.height_map_size = options.height_map_size();
		writer.data(layout::height_map, height_map_bytes(options.height_map_size()));

		Textures textures = make_textures(options);
		for (const auto &[name, bytes] : textures.in_directory)
		{
			writer.data(name, bytes);
		}
		ZipWriter zip;
		// Flips after each entry, so of the three textures the sand is stored, the water deflated
		// and the sky stored. With a single entry only one of the methods would be used.
		bool deflate = false;
		for (const auto &[name, bytes] : textures.in_zip)
		{
			// Both methods the archive reader knows.
			deflate ? zip.add_deflated(name, bytes) : zip.add_stored(name, bytes);
			deflate = !deflate;
			summary.zip_entries.push_back(name);
		}
		// Goes beside the data directory, not into it, which is why it bypasses the helper for
		// data files.
		writer.file(layout::update_zip, zip.bytes());

		// Writes the sources first; the list further down refers to them by file name.
		const auto shaders = make_shaders(writer);
		writer.data("meshs.xml", meshs_xml(mesh_list));
		// Render textures have no file. They are listed after the pictures so that materials and
		// frame buffers can name them.
		writer.data("textures.xml", textures_xml(textures.entries, {{reflection_texture}, shadow_map_entry()}));
		writer.data("materials.xml", materials_xml(make_materials(options)));
		writer.data("shaders.xml", shaders_xml(shaders));
		// The reflection is drawn at 512 by 512 at every quality; the shadow buffer brings its own
		// size.
		writer.data("frame-buffers.xml",
			frame_buffers_xml({{"reflection", 512, 512, {reflection_texture}},
				shadow_frame_buffer_entry()}));

		// The paths start with "../" because each configuration lies in a directory of its own,
		// one level below the root.
		const std::vector<std::pair<std::string, std::string>> archives = {
			{"dir", "../" + layout::data}, {"zip", "../" + layout::update_zip}};
		writer.file("low/config.xml", config_xml(archives, {"low", false, false, false}));
		writer.file("medium/config.xml", config_xml(archives, {"medium", true, true, false}));
		writer.file("high/config.xml", config_xml(archives, {"high", true, true, true}));
		return summary;
	}
}
