/*
 * Turns an orthogonal Tiled map into the start map of a world, with the textures, materials and
 * meshes it needs. The cells of one tile layer become kinds, one texture each, and the kinds are
 * split into pieces that take either a value of the map's tile grid or a tile mesh placed as
 * objects. Tiled's objects become mesh placements and lights. The steps share the members of
 * TiledImport and must run in the order of run. Results stay in memory until write, so an error in
 * an earlier step leaves the world as it was.
 */
#include "import_commands.hpp"

#include "mesh_scaling.hpp"
#include "texture_encoding.hpp"
#include "tiled_map.hpp"
#include "world.hpp"
#include "world_names.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/mesh/q3d_loader.hpp"

#include "formats/demo_meshes.hpp"
#include "formats/demo_resources.hpp"
#include "formats/map_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace loamwick::tool
{
	namespace
	{
		using formats::demo::MaterialEntry;
		using formats::demo::SubMaterialEntry;
		using formats::demo::TextureEntry;

		// World units along one side of a map cell; tile_mesh and world_position both build on it.
		constexpr float tile_size = 3.0f;
		// Ground takes 1 to 230 and lowered tiles 231 to 254. Both ranges must stay clear of 0,
		// which marks a piece placed as objects, and of 255, which write uses for cells without a
		// grid tile.
		constexpr std::uint8_t first_ground_value = 1;
		constexpr std::uint8_t last_ground_value = 230;
		constexpr std::uint8_t first_lowered_value = 231;
		constexpr std::uint8_t last_lowered_value = 254;
		// Exactly representable in binary, so the equality test in assign_pieces finds a height
		// given as -0.25.
		constexpr float lowered_height = -0.25f;
		/// Static instancing (F3) merges the objects of a material into 16-bit indices.
		constexpr std::uint32_t merge_limit = 65535;
		// Read only for its vertex count, which limits how many cells may share a grid value.
		const std::string floor_mesh = "3dobjects/structures/wall1.q3d";
		const std::string tile_folder = "tiles/";
		// This folder and the next are removed whole by each import, so nothing else should be
		// kept in them.
		const std::string tile_texture_folder = "textures/tiles";
		const std::string tile_mesh_folder = "3dobjects/tiles";
		const std::string start_map = "maps/startmap.gvx";

		double parse_property_number(const TiledProperty &property, const std::string &what)
		{
			double value = 0.0;
			const std::string &text = property.value;
			const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
			// The whole text has to be the number, so "2.5m" fails. from_chars also accepts "inf"
			// and "nan", which the last test turns away.
			if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
			{
				throw std::runtime_error(what + " is not a number: '" + text + "'");
			}
			return value;
		}

		// An absent property gives nullopt, so that each caller picks its own default; a malformed
		// one throws and is never taken as absent.
		std::optional<double> number_property(const TiledProperties &properties, const std::string &name,
			const std::string &owner)
		{
			const auto found = properties.find(name);
			if (found == properties.end())
			{
				return std::nullopt;
			}
			return parse_property_number(found->second, owner + ": the property '" + name + "'");
		}

		std::string lower(std::string text)
		{
			// The parameter is unsigned because std::tolower is undefined for negative values
			// other than EOF.
			std::transform(text.begin(), text.end(), text.begin(),
				[](unsigned char c) { return static_cast<char>(std::tolower(c)); });
			return text;
		}

		/// The picture as the map shows a tile of these flip bits: mirrored across its diagonal
		/// first, then horizontally, then vertically, as Tiled applies them.
		Picture oriented_picture(const Picture &picture, std::uint32_t gid)
		{
			const bool diagonal = (gid & tiled_flipped_diagonally) != 0;
			const bool horizontal = (gid & tiled_flipped_horizontally) != 0;
			const bool vertical = (gid & tiled_flipped_vertically) != 0;
			if (!diagonal && !horizontal && !vertical)
			{
				return picture;
			}
			// A flip across the diagonal swaps the sides, which matters for tiles that are not
			// square.
			const std::uint32_t w = diagonal ? picture.image.height : picture.image.width;
			const std::uint32_t h = diagonal ? picture.image.width : picture.image.height;
			Picture result;
			result.has_alpha = picture.has_alpha;
			result.image = formats::RgbaImage(w, h);
			for (std::uint32_t y = 0; y < h; ++y)
			{
				for (std::uint32_t x = 0; x < w; ++x)
				{
					// Each target texel looks up its source, so the flips are undone in reverse:
					// vertical, horizontal, then diagonal. Diagonal with horizontal is a clockwise
					// quarter turn: in a 2 × 2 picture the target's (0, 0) has mx = 1 and my = 0
					// and reads the source's (0, 1), its bottom left.
					const std::uint32_t mx = horizontal ? w - 1 - x : x;
					const std::uint32_t my = vertical ? h - 1 - y : y;
					const std::uint8_t *from = diagonal ? picture.image.at(my, mx) : picture.image.at(mx, my);
					std::copy_n(from, 4, result.image.at(x, y));
				}
			}
			return result;
		}

		/// One tile of a tile set that the map uses: a texture of its own.
		struct TileKind
		{
			// The id as the layer stores it, flip bits included.
			std::uint32_t gid = 0;
			// Counts from 1; it stays 0 until read_cells has gone through all cells.
			std::uint32_t index = 0;
			Picture picture;
			std::string texture;
		};

		/// A set of map cells drawn with one material: a value of the map's tile grid, or a mesh
		/// placed once per cell.
		struct Piece
		{
			// Points into TiledImport::kinds, whose nodes stay in place as the map grows.
			const TileKind *kind = nullptr;
			// Indices into TiledImport::cells, row by row from the top of the map as Tiled stores
			// them.
			std::vector<std::uint32_t> cells;
			/// 0 when the piece is placed as objects.
			std::uint8_t value = 0;
			// The mesh file and its material's resource name, both empty for a piece of the tile
			// grid.
			std::string mesh;
			std::string material;
		};

		// One cell of the ground layer. The kind is null where the layer has no tile, and the
		// height then has no meaning.
		struct Cell
		{
			const TileKind *kind = nullptr;
			float height = 0.0f;
		};

		// An object of the map that places a mesh of the world. The mesh is a resource name, still
		// without the "./" that write puts in front.
		struct Placement
		{
			std::string mesh;
			Vec3 position;
			Vec3 rotation;
		};

		// A single import. The counters and lists only grow, so an instance serves for one run,
		// and it keeps references to the world and the output, which must outlive it.
		class TiledImport
		{
		public:
			TiledImport(const std::filesystem::path &tmx, WorldData &data, const Output &output)
				: tmx(tmx), data(data), output(output), map(read_tiled_map(tmx)), source(tmx.filename().string())
			{
			}

			// Pieces need the kinds and heights of read_cells, and check_merges needs the
			// placements of place_objects. write comes last because it is the first step to remove
			// or replace files of the world.
			void run()
			{
				const TiledTileLayer &ground = find_ground_layer();
				const TiledTileLayer *height_layer = find_layer("height");
				read_cells(ground, height_layer);
				assign_pieces();
				place_objects();
				check_merges();
				write();
			}

		private:
			// Takes the first layer in file order; further tile layers are ignored.
			const TiledTileLayer &find_ground_layer() const
			{
				for (const auto &layer : map.tile_layers)
				{
					if (layer.name != "height")
					{
						return layer;
					}
				}
				throw std::runtime_error(source + ": has no tile layer to take the tiles from");
			}

			// Null when there is no such layer, in which case heights come from the ground tiles
			// alone.
			const TiledTileLayer *find_layer(const std::string &name) const
			{
				for (const auto &layer : map.tile_layers)
				{
					if (layer.name == name)
					{
						return &layer;
					}
				}
				return nullptr;
			}

			// The cell serves only the message: cell 25 of a map 10 wide is reported as column 5,
			// row 2, both counted from 0.
			const TiledTileset &tileset_of(std::uint32_t gid, std::uint32_t &local, std::uint32_t cell) const
			{
				const TiledTileset *set = map.find_tileset(gid, local);
				if (set == nullptr)
				{
					throw std::runtime_error(source + ": the tile id " + std::to_string(gid) + " at column " +
						std::to_string(cell % map.width) + ", row " + std::to_string(cell / map.width) +
						" names no tile of its tile sets");
				}
				return *set;
			}

			// Needs a set with a picture of its own. The picture is read once per path and kept,
			// since every kind cut from the set asks for it.
			const Picture &tileset_picture(const TiledTileset &set)
			{
				const std::string key = set.image->string();
				auto found = pictures.find(key);
				if (found == pictures.end())
				{
					found = pictures.emplace(key, read_picture(*set.image, set.transparent)).first;
				}
				return found->second;
			}

			/// The tile's own picture: cut from its set's picture, with the margin and spacing, or
			/// the picture of an image-collection tile.
			Picture tile_picture(const TiledTileset &set, std::uint32_t local)
			{
				if (!set.image)
				{
					return read_picture(*set.tiles.at(local).image);
				}
				const Picture &whole = tileset_picture(set);
				const std::uint32_t step_x = set.tile_width + set.spacing;
				const std::uint32_t step_y = set.tile_height + set.spacing;
				// The comparison keeps the unsigned subtraction from wrapping when the margins
				// take up the whole picture.
				const std::uint32_t usable_x = whole.image.width > 2 * set.margin ? whole.image.width - 2 * set.margin : 0;
				const std::uint32_t usable_y = whole.image.height > 2 * set.margin ? whole.image.height - 2 * set.margin : 0;
				// The last tile has no spacing after it, so one spacing is added before dividing.
				// A picture 69 wide with margin 1, spacing 1 and tiles of 16 has 67 usable pixels
				// and (67 + 1) / 17 = 4 columns.
				const std::uint32_t columns = set.columns != 0 ? set.columns : (usable_x + set.spacing) / step_x;
				const std::uint32_t rows = (usable_y + set.spacing) / step_y;
				const std::string name = set.source + ": tile " + std::to_string(local) + " of the tile set '" +
					set.name + "'";
				// Zero columns must be tested first, as the division by them follows in the same
				// condition.
				if (columns == 0 || local / columns >= rows)
				{
					throw std::runtime_error(name + " lies outside its picture '" + set.image->filename().string() + "'");
				}
				// With the numbers above, tile 5 is in column 1 of row 1 and starts at 1 + 1 * 17
				// = 18 in both directions.
				return cut_picture(whole, set.margin + (local % columns) * step_x,
					set.margin + (local / columns) * step_y, set.tile_width, set.tile_height, name);
			}

			// Cuts and turns the picture when an id is first met; later cells get the same kind.
			// The reference stays valid while others are added, so cells and pieces may keep its
			// address.
			TileKind &kind_of(std::uint32_t gid, std::uint32_t cell)
			{
				auto found = kinds.find(gid);
				if (found == kinds.end())
				{
					std::uint32_t local = 0;
					const TiledTileset &set = tileset_of(gid, local, cell);
					TileKind kind;
					kind.gid = gid;
					// A flipped tile is a kind of its own, with its picture mirrored.
					kind.picture = oriented_picture(tile_picture(set, local), gid);
					found = kinds.emplace(gid, std::move(kind)).first;
				}
				return found->second;
			}

			// Serves both layers: the id may be a ground tile's or one of the layer 'height'. No
			// entry for the tile and no such property both give nullopt.
			std::optional<double> tile_height(std::uint32_t gid, std::uint32_t cell)
			{
				std::uint32_t local = 0;
				const TiledTileset &set = tileset_of(gid, local, cell);
				const auto tile = set.tiles.find(local);
				if (tile == set.tiles.end())
				{
					return std::nullopt;
				}
				return number_property(tile->second.properties, "height",
					set.source + ": tile " + std::to_string(local) + " of '" + set.name + "'");
			}

			void read_cells(const TiledTileLayer &ground, const TiledTileLayer *height_layer)
			{
				cells.resize(ground.gids.size());
				for (std::uint32_t i = 0; i < ground.gids.size(); ++i)
				{
					const std::uint32_t gid = ground.gids[i];
					// Tiled writes 0 for an empty cell. It keeps its null kind, and a height tile
					// over it is not looked at.
					if (gid == 0)
					{
						continue;
					}
					cells[i].kind = &kind_of(gid, i);
					// Read even where the height layer replaces it, so a malformed height of a
					// ground tile fails the import in either case.
					std::optional<double> height = tile_height(gid, i);
					// Where the height layer has a tile, that tile decides. It must then carry the
					// property; there is no falling back to the ground tile's height.
					if (height_layer != nullptr && height_layer->gids[i] != 0)
					{
						height = tile_height(height_layer->gids[i], i);
						if (!height)
						{
							throw std::runtime_error(source + ": the tile of the layer 'height' at column " +
								std::to_string(i % map.width) + ", row " + std::to_string(i / map.width) +
								" has no property 'height'");
						}
					}
					cells[i].height = static_cast<float>(height.value_or(0.0));
				}
				// Kinds are numbered in the order of their ids, whatever order the map shows them in.
				std::uint32_t index = 0;
				// Has to wait until all cells are read, as a later cell may bring a smaller id. If
				// the map shows id 7 before id 3, id 3 still gets tile1.dds and id 7 tile2.dds.
				for (auto &[gid, kind] : kinds)
				{
					kind.index = ++index;
					kind.texture = tile_texture_folder + "/tile" + std::to_string(kind.index) + ".dds";
				}
			}

			// Reads the count from the mesh file itself: two bytes at offset 24 give the header's
			// length, and the count follows the header in four bytes. A file that is absent or too
			// short counts as 9 vertices, the number tile_mesh has.
			std::uint32_t floor_vertex_count()
			{
				const auto bytes = data.files().read(data.field("meshs", floor_mesh, "file_name").value_or(floor_mesh));
				if (!bytes || bytes->size() < 32)
				{
					return 9;
				}
				// Little-endian. Without the casts a byte of 0x80 or more could be sign-extended
				// and spoil the sum.
				const std::size_t header = static_cast<unsigned char>((*bytes)[24]) |
					(static_cast<unsigned char>((*bytes)[25]) << 8);
				if (header + 4 > bytes->size())
				{
					return 9;
				}
				std::uint32_t count = 0;
				// Goes from the highest byte to the lowest, so the bytes 9, 0, 0, 0 give 9.
				for (int i = 3; i >= 0; --i)
				{
					count = (count << 8) | static_cast<unsigned char>((*bytes)[header + static_cast<std::size_t>(i)]);
				}
				// assign_pieces divides by the result, so it must not be 0.
				return std::max<std::uint32_t>(count, 1);
			}

			/// Splits the cells of each kind into pieces of at most `per_piece` cells.
			template <typename Assign>
			void make_pieces(const std::map<std::uint32_t, std::vector<std::uint32_t>> &by_kind,
				std::uint32_t per_piece, Assign assign)
			{
				for (const auto &[gid, list] : by_kind)
				{
					// The last piece takes what remains: 10000 cells at 7281 per piece make pieces
					// of 7281 and 2719.
					for (std::size_t first = 0; first < list.size(); first += per_piece)
					{
						Piece piece;
						piece.kind = &kinds.at(gid);
						piece.cells.assign(list.begin() + static_cast<std::ptrdiff_t>(first),
							list.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(list.size(), first + per_piece)));
						// The callback may move the piece away, as a new one is built on each
						// turn.
						assign(piece);
					}
				}
			}

			// Groups the cells by height and kind, gives grid values to ground and lowered tiles
			// as long as they last, and turns the rest into tile meshes. Grid pieces therefore
			// come before object pieces in the list.
			void assign_pieces()
			{
				std::map<std::uint32_t, std::vector<std::uint32_t>> ground;
				std::map<std::uint32_t, std::vector<std::uint32_t>> lowered;
				std::map<std::uint32_t, std::vector<std::uint32_t>> raised;
				for (std::uint32_t i = 0; i < cells.size(); ++i)
				{
					const Cell &cell = cells[i];
					if (cell.kind == nullptr)
					{
						continue;
					}
					// The comparisons are exact: a height of -0.24 is neither ground nor lowered
					// and goes to the objects.
					auto &group = cell.height == 0.0f ? ground : cell.height == lowered_height ? lowered : raised;
					group[cell.kind->gid].push_back(i);
				}
				// Keeps the floor meshes of one grid value within a single merge. With 9 vertices
				// that is 65535 / 9 = 7281 cells, so a kind used more often takes several values.
				const std::uint32_t per_grid_piece = merge_limit / floor_vertex_count();
				int next_ground = first_ground_value;
				int next_lowered = first_lowered_value;
				std::vector<Piece> overflow;
				// Values go out in ascending order of tile ids, so the highest ids are the ones
				// that overflow.
				make_pieces(ground, per_grid_piece, [&](Piece &piece) {
					if (next_ground > last_ground_value)
					{
						overflow.push_back(std::move(piece));
						return;
					}
					piece.value = static_cast<std::uint8_t>(next_ground++);
					pieces.push_back(std::move(piece));
				});
				// Lowered tiles draw on their own range; unused ground values do not help them.
				make_pieces(lowered, per_grid_piece, [&](Piece &piece) {
					if (next_lowered > last_lowered_value)
					{
						overflow.push_back(std::move(piece));
						return;
					}
					piece.value = static_cast<std::uint8_t>(next_lowered++);
					pieces.push_back(std::move(piece));
				});
				// Everything the grid cannot hold is placed as objects: one mesh per kind.
				std::map<std::uint32_t, std::vector<std::uint32_t>> placed = raised;
				// Overflowing cells join the raised cells of the same kind, so that both share the
				// numbering of its meshes.
				for (const auto &piece : overflow)
				{
					auto &list = placed[piece.kind->gid];
					list.insert(list.end(), piece.cells.begin(), piece.cells.end());
				}
				for (auto &[gid, list] : placed)
				{
					// Appended cells may lie before the raised ones; sorting brings each list back
					// to map order before it is split.
					std::sort(list.begin(), list.end());
				}
				// Counts the meshes of each kind: the first of kind 5 is called tile5, the second
				// tile5-2.
				std::map<std::uint32_t, int> chunks;
				make_pieces(placed, merge_limit / tile_vertex_count, [&](Piece &piece) {
					const int chunk = ++chunks[piece.kind->gid];
					const std::string stem = "tile" + std::to_string(piece.kind->index) +
						(chunk == 1 ? std::string() : "-" + std::to_string(chunk));
					piece.mesh = tile_mesh_folder + "/" + stem + ".q3d";
					piece.material = tile_mesh_folder + "/" + stem;
					pieces.push_back(std::move(piece));
				});
				for (const auto &piece : pieces)
				{
					(piece.value != 0 ? grid_tiles : object_tiles) += piece.cells.size();
				}
			}

			// Converts Tiled's pixels, with y down from the top, into world units, with y up from
			// the south edge. In a map 10 rows high with tiles of 32 pixels, the point (64, 32)
			// becomes x = 2 * 3 = 6 and y = (10 - 1) * 3 = 27.
			Vec3 world_position(double x_pixels, double y_pixels, double z) const
			{
				const double x = x_pixels / map.tile_width * tile_size;
				const double y = (map.height - y_pixels / map.tile_height) * tile_size;
				return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
			}

			/// The world's mesh for a name in the map: a mesh resource's name, or an import name.
			std::optional<std::string> resolve_mesh(const std::string &name) const
			{
				if (name.empty())
				{
					return std::nullopt;
				}
				// The exact resource name is tried first and wins over an import name.
				if (data.has("meshs", name))
				{
					return name;
				}
				if (data.has("meshs", mesh_file(name)))
				{
					return mesh_file(name);
				}
				return std::nullopt;
			}

			// Prepares one copy per mesh and scale, however many objects use it, and returns its
			// resource name. The bytes wait in scaled_meshes for write.
			std::string scaled_copy(const std::string &mesh, float scale)
			{
				const std::string name = scaled_mesh_file(mesh, scale);
				if (scaled_meshes.count(name) == 0)
				{
					const std::string file = data.field("meshs", mesh, "file_name").value_or(mesh);
					const auto bytes = data.files().read(file);
					if (!bytes)
					{
						throw std::runtime_error("the mesh file '" + file + "' of '" + mesh + "' is missing");
					}
					scaled_meshes[name] = {scaled_mesh_file(file, scale), scale_mesh_file(*bytes, scale, file)};
				}
				return name;
			}

			// Adds one light from an object's properties. Malformed values throw with the label,
			// while an attenuation too strong to store is only reduced with a warning.
			void place_light(const TiledObject &object, const std::string &label)
			{
				const auto &p = object.properties;
				std::array<std::uint8_t, 3> rgb{255, 255, 255};
				// A missing or empty colour leaves the light white.
				if (const auto colour = p.find("color"); colour != p.end() && !colour->second.value.empty())
				{
					std::string text = colour->second.value;
					text.erase(0, text.starts_with("#") ? 1 : 0);
					// Tiled writes a colour with alpha as #AARRGGBB. The alpha is dropped:
					// "#ff336699" becomes "336699", or 51, 102, 153.
					if (text.size() == 8)
					{
						text.erase(0, 2);
					}
					if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
					{
						throw std::runtime_error(label + ": the property 'color' is not a colour: '" +
							colour->second.value + "'");
					}
					for (std::size_t i = 0; i < 3; ++i)
					{
						rgb[i] = static_cast<std::uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
					}
				}
				// The map stores a colour only: a colour brighter than 1 keeps its hue and fades
				// more slowly, its linear and quadratic attenuation being 0.5 over its brightness.
				double factor = 0.5;
				const auto attenuation = number_property(p, "attenuation", label);
				const auto radius = number_property(p, "radius", label);
				// An attenuation wins over a radius when both are given; with neither, the factor
				// stays 0.5.
				if (attenuation)
				{
					factor = *attenuation;
				}
				else if (radius)
				{
					if (*radius <= 0.0)
					{
						throw std::runtime_error(label + ": the property 'radius' must be above 0");
					}
					// At the radius the light adds a twentieth of its colour: 1 / (0.1 + k r + k r²).
					factor = (20.0 - 0.1) / (*radius + *radius * *radius);
				}
				// Catches a given attenuation of 0 or less, and also a radius so large that its
				// square overflows and the factor comes out as 0.
				if (!(factor > 0.0))
				{
					throw std::runtime_error(label + ": the attenuation must be above 0");
				}
				// A small radius ends here as well: 5 gives 19.9 / 30 = 0.66. The limit lies at a
				// radius of about 5.83.
				if (factor > 0.5)
				{
					output.err << "warning: " << label << ": an attenuation above 0.5 cannot be stored; 0.5 is used\n";
					factor = 0.5;
				}
				// At least 1, as the factor is at most 0.5 by now. A radius of 10 gives 19.9 / 110
				// = 0.181 and a brightness of about 2.76, so white is stored as 2.76 in each
				// channel.
				const double brightness = 0.5 / factor;
				formats::MapLight light;
				light.position = world_position(object.x, object.y, number_property(p, "z", label).value_or(3.0));
				light.colour = {static_cast<float>(rgb[0] / 255.0 * brightness),
					static_cast<float>(rgb[1] / 255.0 * brightness), static_cast<float>(rgb[2] / 255.0 * brightness)};
				lights.push_back(light);
			}

			// Turns Tiled's objects into lights and placements. An object whose mesh the world
			// lacks is noted for the report and skipped, whereas a bad number or an overlong mesh
			// name ends the import.
			void place_objects()
			{
				for (const auto &object : map.objects)
				{
					const std::string label = source + ": object " + std::to_string(object.id) +
						(object.name.empty() ? std::string() : " '" + object.name + "'");
					if (lower(object.type) == "light")
					{
						place_light(object, label);
						continue;
					}
					const auto property = object.properties.find("mesh");
					// The property counts as soon as it exists: an empty one does not fall back to
					// the type.
					const std::string wanted = property != object.properties.end() ? property->second.value : object.type;
					const auto mesh = resolve_mesh(wanted);
					if (!mesh)
					{
						left_out.push_back(label + (wanted.empty() ? std::string(" names no mesh")
																	: " names the mesh '" + wanted + "', which the world has not") +
							"; left out");
						continue;
					}
					const double scale = number_property(object.properties, "scale", label).value_or(1.0);
					if (!(scale > 0.0))
					{
						throw std::runtime_error(label + ": the property 'scale' must be above 0");
					}
					Placement placement;
					// At scale 1 the world's own mesh is placed and no copy is made.
					placement.mesh = scale == 1.0 ? *mesh : scaled_copy(*mesh, static_cast<float>(scale));
					// The 2 is for the "./" that write puts in front; with it, the name may just
					// fill the record's field.
					if (placement.mesh.size() + 2 > formats::map_object_name_size)
					{
						throw std::runtime_error(label + ": the mesh name '" + placement.mesh +
							"' is longer than a map's object record takes");
					}
					placement.position = world_position(object.x, object.y,
						number_property(object.properties, "z", label).value_or(0.0));
					// Tiled turns clockwise as the map is shown, y down; the world's y points up.
					placement.rotation = {0.0f, 0.0f, static_cast<float>(-object.rotation)};
					placements.push_back(placement);
				}
			}

			// What check_merges has to know of a mesh file.
			struct MeshFacts
			{
				std::uint32_t vertices = 0;
				/// The one material of all its sub-meshes, empty when they differ (never merged).
				std::wstring material;
			};

			MeshFacts read_mesh_facts(const std::string &mesh)
			{
				// A new scaled copy is not on disk yet, so the facts are read from the mesh it was
				// made from.
				const std::string original = [&] {
					std::string name;
					float scale = 0.0f;
					return is_scaled_mesh_file(mesh, name, scale) ? name : mesh;
				}();
				const std::string file = data.field("meshs", original, "file_name").value_or(original);
				VertexTool tool;
				MemoryBufferSharedPtr indices;
				SubMeshes sub_meshes;
				Q3dLoader loader(std::make_shared<FileSource>(utf8_to_wstring(file),
					utf8_to_wstring(data.get_directory().string())));
				loader.load(tool, indices, sub_meshes);
				MeshFacts facts;
				facts.vertices = tool.get_vertex_count();
				for (const auto &sub_mesh : sub_meshes)
				{
					if (facts.material.empty() || facts.material == sub_mesh.material)
					{
						facts.material = sub_mesh.material;
					}
					else
					{
						// A second material settles it: the empty name tells check_merges to pass
						// over this mesh.
						return {facts.vertices, {}};
					}
				}
				return facts;
			}

			/// F3 merges the objects of each material into one mesh of 16-bit indices: refuse a map
			/// whose placements would not fit rather than write a world whose F3 fails.
			void check_merges()
			{
				std::map<std::string, std::pair<std::uint32_t, std::uint64_t>> by_mesh;
				for (const auto &placement : placements)
				{
					++by_mesh[placement.mesh].first;
				}
				std::map<std::wstring, std::pair<std::uint32_t, std::uint64_t>> by_material;
				for (const auto &[mesh, count] : by_mesh)
				{
					// Counting the placements by mesh beforehand means that each mesh file is
					// loaded once here, not once per object.
					const MeshFacts facts = read_mesh_facts(mesh);
					if (facts.material.empty())
					{
						continue;
					}
					auto &total = by_material[facts.material];
					total.first += count.first;
					// Widened before multiplying: 70000 placements of 70000 vertices would not fit
					// into 32 bits.
					total.second += static_cast<std::uint64_t>(count.first) * facts.vertices;
					// The check by material below would refuse this case too, but here the message
					// can name the mesh. A mesh placed once passes.
					if (count.first > 1 && facts.vertices > merge_limit)
					{
						throw std::runtime_error(source + ": the mesh '" + mesh + "' has " +
							std::to_string(facts.vertices) + " vertices and is placed " + std::to_string(count.first) +
							" times: static instancing (F3) merges only meshes of up to 65535 vertices");
					}
				}
				for (const auto &[material, total] : by_material)
				{
					// Different meshes of one material add up: 100 objects of 700 vertices each
					// are 70000 and are refused. A lone object needs no merging and may be larger.
					if (total.first > 1 && total.second > merge_limit)
					{
						throw std::runtime_error(source + ": the " + std::to_string(total.first) +
							" objects of the material '" + wstring_to_utf8(material) + "' have " +
							std::to_string(total.second) +
							" vertices, more than static instancing (F3) merges into one mesh (65535)");
					}
				}
			}

			static formats::Q3dFile tile_mesh(const std::string &material)
			{
				// Lies in the world as a map tile does: 3 × 3 units from the object's position, texture
				// coordinates along x and y, with 3 × 3 vertices for the lights as the floor mesh has.
				formats::demo::MeshBuilder builder;
				builder.begin(material);
				// The first index runs along x, the second along y; x and y take the values 0, 1.5
				// and 3, the texture coordinates 0, 0.5 and 1.
				std::uint32_t grid[3][3];
				for (int i = 0; i < 3; ++i)
				{
					for (int j = 0; j < 3; ++j)
					{
						const float x = 1.5f * static_cast<float>(i);
						const float y = 1.5f * static_cast<float>(j);
						grid[i][j] = builder.vertex({x, y, 0.0f}, {0.0f, 0.0f, 1.0f}, x / tile_size, y / tile_size);
					}
				}
				for (int i = 0; i < 2; ++i)
				{
					for (int j = 0; j < 2; ++j)
					{
						// Both triangles of a square run counter-clockwise seen from above, in
						// keeping with the upward normal.
						builder.triangle(grid[i][j], grid[i + 1][j], grid[i + 1][j + 1]);
						builder.triangle(grid[i][j], grid[i + 1][j + 1], grid[i][j + 1]);
					}
				}
				return builder.finish();
			}

			// Clears what an earlier import left. Entries are recognised by name alone, so any
			// material under "tiles/" and any scaled mesh goes, whoever added it.
			void remove_previous_import()
			{
				ChangeSet &files = data.files();
				// The files of scaled copies are found through their resource entries, so this
				// loop must come before remove_if drops those entries.
				for (const auto &name : data.names("meshs"))
				{
					std::string original;
					float scale = 0.0f;
					if (is_scaled_mesh_file(name, original, scale))
					{
						files.remove(data.field("meshs", name, "file_name").value_or(name));
					}
				}
				data.remove_if("meshs", [](const std::string &name) {
					std::string original;
					float scale = 0.0f;
					return name.starts_with(tile_mesh_folder + "/") || is_scaled_mesh_file(name, original, scale);
				});
				data.remove_if("materials", [](const std::string &name) {
					return name.starts_with(tile_folder) || name.starts_with(tile_mesh_folder + "/");
				});
				data.remove_if("textures", [](const std::string &name) {
					return name.starts_with(tile_texture_folder + "/");
				});
				files.remove(tile_texture_folder);
				files.remove(tile_mesh_folder);
			}

			// Puts the collected results into the world: textures first, then the map with its
			// materials and tile meshes, then the scaled copies and the resource lists.
			void write()
			{
				// Must come before the first write, since the new files use the same folders and
				// names as the old ones.
				remove_previous_import();
				ChangeSet &files = data.files();
				const std::string comment = "import-tiled " + source;

				std::vector<TextureEntry> textures;
				for (auto &[gid, kind] : kinds)
				{
					const EncodedTexture encoded = encode_texture(kind.picture, TextureEncoding::automatic);
					files.write(kind.texture, encoded.bytes);
					// Clamping keeps filtering at a tile's border from mixing in texels of the
					// opposite edge.
					textures.push_back(texture_entry(kind.texture, encoded, "clamp_to_edge"));
				}

				formats::MapFile file;
				file.width = map.width;
				file.height = map.height;
				// Cells without a tile and cells drawn by objects keep 255, which lies above the
				// last lowered value.
				file.tiles.assign(static_cast<std::size_t>(map.width) * map.height, 255);
				std::vector<MaterialEntry> materials;
				std::vector<std::string> meshes;
				for (const auto &piece : pieces)
				{
					const auto tile = SubMaterialEntry::simple(piece.kind->texture, piece.kind->picture.has_alpha);
					if (piece.value != 0)
					{
						// The number in the name is the grid value, not the kind's index: a kind
						// split over the values 4 and 5 gets tile4.bmp and tile5.bmp, both showing
						// the same texture.
						materials.push_back({"tiles/tile" + std::to_string(piece.value) + ".bmp", {}, tile, {}, {}});
					}
					else
					{
						materials.push_back({piece.material, {}, tile, {}, {}});
						// The mesh file names its material by the stem alone, such as "tile5-2",
						// while the resource above carries the folder as well.
						files.write(piece.mesh, formats::write_q3d(tile_mesh(piece.material.substr(tile_mesh_folder.size() + 1))));
						meshes.push_back(piece.mesh);
					}
					for (const std::uint32_t cell : piece.cells)
					{
						const std::uint32_t column = cell % map.width;
						// Tiled's first row is the top of the map, the world's first row its south.
						const std::uint32_t row = map.height - 1 - cell / map.width;
						if (piece.value != 0)
						{
							// In a map 4 wide and 3 high, cell 0 at the top left has row 2 and
							// goes to index 8.
							file.tiles[static_cast<std::size_t>(row) * map.width + column] = piece.value;
						}
						else
						{
							const float z = cells[cell].height - 0.001f;
							// The position is the cell's south-west corner, from which tile_mesh
							// reaches 3 units along x and y.
							file.objects.push_back({"./" + piece.mesh,
								{tile_size * static_cast<float>(column), tile_size * static_cast<float>(row), z},
								{0.0f, 0.0f, 0.0f}});
						}
					}
				}
				for (const auto &placement : placements)
				{
					file.objects.push_back({"./" + placement.mesh, placement.position, placement.rotation});
				}
				file.lights = lights;
				files.write(start_map, formats::write_map(file));

				std::vector<std::string> scaled;
				for (const auto &[name, copy] : scaled_meshes)
				{
					// The pair holds the file's name and its bytes; the key is the resource name,
					// which add_scaled_meshes needs.
					files.write(copy.first, copy.second);
					scaled.push_back(name);
				}
				data.add("textures", formats::demo::textures_xml(textures, {}), comment);
				data.add("materials", formats::demo::materials_xml(materials), comment);
				data.add("meshs", formats::demo::meshs_xml(meshes), comment);
				add_scaled_meshes(scaled, comment);
				// Follows the last file and resource, and the report is printed only if it
				// returns.
				data.commit();
				report();
			}

			// Writes its own XML because a copy's file can have another name than its resource:
			// one derives from the mesh's name, the other from the mesh's file_name.
			void add_scaled_meshes(const std::vector<std::string> &scaled, const std::string &comment)
			{
				formats::demo::XmlText xml;
				xml.open("meshs");
				for (const auto &name : scaled)
				{
					xml.open("mesh").leaf("name", name).leaf("file_name", scaled_meshes.at(name).first).close("mesh");
				}
				xml.close("meshs");
				data.add("meshs", xml.str(), comment + ": a scaled copy");
			}

			void report()
			{
				output.out << "Map " << start_map << " from " << source << ": " << map.width << " x " << map.height
						   << " tiles of " << kinds.size() << " kinds; " << grid_tiles << " in the tile grid, "
						   << object_tiles << " placed as objects; " << placements.size() << " objects, "
						   << lights.size() << " lights.\n";
				// Counts pieces rather than kinds, so a kind split over two values counts twice.
				std::size_t values = 0;
				for (const auto &piece : pieces)
				{
					values += piece.value != 0 ? 1 : 0;
				}
				if (object_tiles != 0)
				{
					output.out << "  The tile grid names " << values << " materials (at most 230 at the ground's "
							   << "height and 24 lowered); tiles beyond them or at other heights are objects of "
							   << tile_mesh_folder << "/.\n";
				}
				for (const auto &line : left_out)
				{
					output.out << "  " << line << "\n";
				}
			}

			// Must equal the number of vertices tile_mesh builds, 3 × 3, as the size of the object
			// pieces depends on it.
			static constexpr std::uint32_t tile_vertex_count = 9;

			std::filesystem::path tmx;
			WorldData &data;
			const Output &output;
			// Declared after the references and before the source name, which is the order the
			// constructor initialises them in.
			TiledMap map;
			std::string source;
			std::map<std::string, Picture> pictures;
			// An ordered map on purpose: read_cells numbers the kinds in its order, and cells and
			// pieces hold pointers to its elements.
			std::map<std::uint32_t, TileKind> kinds;
			std::vector<Cell> cells;
			std::vector<Piece> pieces;
			std::vector<Placement> placements;
			std::vector<formats::MapLight> lights;
			/// Copy name → (file name, bytes).
			std::map<std::string, std::pair<std::string, std::string>> scaled_meshes;
			std::vector<std::string> left_out;
			std::size_t grid_tiles = 0;
			std::size_t object_tiles = 0;
		};

		// Takes exactly two names, the map first and then the world's directory. Errors leave as
		// exceptions, so 0 is the only value returned.
		int run_import_tiled(const std::vector<std::string> &arguments, const Output &output)
		{
			const ParsedArguments parsed = parse_arguments(arguments, {});
			expect_names(parsed, 2, 2);
			WorldData data(parsed.names[1]);
			TiledImport(parsed.names[0], data, output).run();
			return 0;
		}
	}

	// The help text repeats the tile size, the lowered height and the limits of 230 and 24 as
	// plain text, so it must be changed along with the constants above.
	Command import_tiled_command()
	{
		return {"import-tiled", "MAP.tmx DIR", "turns an orthogonal Tiled map into the world DIR's map",
			"Turns an orthogonal map of the Tiled editor into maps/startmap.gvx of the world DIR,\n"
			"with a tile material and texture for every tile of its tile sets that it uses.\n"
			"\n"
			"  tiles    the first tile layer (not named 'height'); tile sets embedded or in TSX\n"
			"           files, cut from one picture with margin and spacing or one picture per\n"
			"           tile; layer data in CSV, base64, base64 with zlib or gzip\n"
			"  heights  a tile property 'height' (metres), or the 'height' property of the tiles\n"
			"           of a layer named 'height'\n"
			"  objects  each object of the object layers places the mesh its property 'mesh' (or\n"
			"           its type or class) names: a mesh resource, or a NAME of import-mesh; x and\n"
			"           y in tiles (one tile is 3 metres), rotation from the object's, properties\n"
			"           'z' (metres) and 'scale'\n"
			"  lights   objects of type 'light' with the properties 'color', 'radius' (metres)\n"
			"           or 'attenuation', and 'z' (3 metres by default)\n"
			"\n"
			"The map's tile grid names at most 230 tile materials at the ground's height and 24\n"
			"lowered ones (height -0.25): tiles beyond these, and tiles at other heights, are\n"
			"placed as objects with a tile mesh of their own (3dobjects/tiles/), so no tile is\n"
			"lost. A flipped or turned tile gets a texture of its own. Isometric, staggered and\n"
			"hexagonal maps and infinite maps fail with a message naming the feature. A second\n"
			"import replaces the first.\n",
			run_import_tiled};
	}
}
