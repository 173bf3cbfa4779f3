/*
 * Reads a TMX map and the TSX tile sets it names into a TiledMap, and throws std::runtime_error at
 * the first thing it cannot take. read_tiled_map hands the file to a Reader, which checks the
 * map's header, then walks its layers and fills the one TiledMap it owns. Cell data goes through
 * read_layer_data, which turns tile elements, CSV or base64 into the same flat list of global ids.
 * The header has to come first, because layers are measured against the map's size. The tile sets
 * are sorted by first id at the end, and TiledMap::find_tileset depends on that order.
 */
#include "tiled_map.hpp"

#include "change_set.hpp"
#include "xml_document.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace loamwick::tool
{
	namespace
	{
		using Node = XmlDocument::Node;

		/// Tiled's fourth flag, a turn by 120 degrees, exists only on hexagonal maps.
		constexpr std::uint32_t hexagonal_turn = 0x10000000u;

		[[noreturn]] void fail(const std::string &source, const std::string &message)
		{
			throw std::runtime_error(source + ": " + message);
		}

		std::string lower(std::string text)
		{
			// The lambda takes an unsigned char because std::tolower is undefined for the negative
			// values that a plain char may hold.
			std::transform(text.begin(), text.end(), text.begin(),
				[](unsigned char c) { return static_cast<char>(std::tolower(c)); });
			return text;
		}

		// The whole text has to be digits: std::from_chars skips no white space and takes no sign
		// for an unsigned type, and the check on `end` refuses trailing characters, so "12px"
		// fails. Values above 4294967295 fail as out of range. The full 32 bits are needed because
		// a tile id may have its flip bits set, as in 2147483649, which is tile 1 mirrored
		// horizontally.
		std::uint32_t parse_unsigned(const std::string &text, const std::string &source,
			const std::string &what)
		{
			std::uint32_t value = 0;
			const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
			if (text.empty() || error != std::errc() || end != text.data() + text.size())
			{
				fail(source, what + " is not an unsigned number: '" + text + "'");
			}
			return value;
		}

		double parse_number(const std::string &text, const std::string &source, const std::string &what)
		{
			double value = 0.0;
			const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
			// std::from_chars also accepts "inf" and "nan", so only the check for a finite value
			// keeps them out of object positions.
			if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
				!std::isfinite(value))
			{
				fail(source, what + " is not a number: '" + text + "'");
			}
			return value;
		}

		// The fallback stands in for a missing attribute only. One that is present but empty or
		// malformed still fails, and without a fallback the attribute is mandatory.
		std::uint32_t unsigned_attribute(Node node, const std::string &name, const std::string &source,
			std::optional<std::uint32_t> fallback = std::nullopt)
		{
			const auto text = XmlDocument::attribute(node, name);
			if (!text)
			{
				if (fallback)
				{
					return *fallback;
				}
				fail(source, "<" + XmlDocument::node_name(node) + "> at line " +
						std::to_string(XmlDocument::line(node)) + " has no '" + name + "' attribute");
			}
			return parse_unsigned(*text, source, "the '" + name + "' attribute at line " +
					std::to_string(XmlDocument::line(node)));
		}

		double number_attribute(Node node, const std::string &name, const std::string &source)
		{
			const auto text = XmlDocument::attribute(node, name);
			return text ? parse_number(*text, source, "the '" + name + "' attribute at line " +
								 std::to_string(XmlDocument::line(node)))
						: 0.0;
		}

		std::string text_attribute(Node node, const std::string &name)
		{
			return XmlDocument::attribute(node, name).value_or("");
		}

		/// "#rrggbb", "rrggbb" or "#aarrggbb" as red, green, blue.
		std::array<std::uint8_t, 3> parse_colour(std::string text, const std::string &source)
		{
			if (text.starts_with("#"))
			{
				text.erase(0, 1);
			}
			// Eight digits start with the alpha pair, which is dropped: "#80ff8000" becomes
			// "ff8000" and so 255, 128, 0.
			if (text.size() == 8)
			{
				text.erase(0, 2);
			}
			std::array<std::uint8_t, 3> rgb{};
			// Checking every digit here means std::stoul below can neither throw nor accept a sign
			// or a space within a pair.
			if (text.size() != 6 || !std::all_of(text.begin(), text.end(), [](unsigned char c) {
					return std::isxdigit(c) != 0;
				}))
			{
				fail(source, "'" + text + "' is not a colour");
			}
			for (int i = 0; i < 3; ++i)
			{
				rgb[static_cast<std::size_t>(i)] =
					static_cast<std::uint8_t>(std::stoul(text.substr(static_cast<std::size_t>(2 * i), 2), nullptr, 16));
			}
			return rgb;
		}

		// A missing <properties> element gives an empty map. If a name occurs twice, the last one
		// wins.
		TiledProperties read_properties(Node owner)
		{
			TiledProperties properties;
			const Node list = XmlDocument::first_child(owner, "properties");
			if (list == nullptr)
			{
				return properties;
			}
			for (const Node property : XmlDocument::children(list, "property"))
			{
				TiledProperty value;
				value.type = XmlDocument::attribute(property, "type").value_or("string");
				const auto attribute = XmlDocument::attribute(property, "value");
				// Without a "value" attribute the value is the element's own text, which is where
				// Tiled puts strings of several lines.
				value.value = attribute ? *attribute : XmlDocument::content(property);
				properties[text_attribute(property, "name")] = value;
			}
			return properties;
		}

		// ------------------------------------------------------------------------------------
		// Layer data

		std::string decode_base64(const std::string &text, const std::string &where)
		{
			// `bits` collects six bits per character and `count` says how many of its low bits are
			// not yet written. For "AQAA" the values are 0, 16, 0, 0: after the second, count is
			// 12, so 16 >> 4 writes the byte 1 and leaves 4 bits; the other two characters write 0
			// and 0. Older bits shift out at the top of the unsigned value without harm.
			std::string out;
			std::uint32_t bits = 0;
			int count = 0;
			int padding = 0;
			for (const char c : text)
			{
				int value = 0;
				if (c >= 'A' && c <= 'Z')
				{
					value = c - 'A';
				}
				else if (c >= 'a' && c <= 'z')
				{
					value = c - 'a' + 26;
				}
				else if (c >= '0' && c <= '9')
				{
					value = c - '0' + 52;
				}
				else if (c == '+')
				{
					value = 62;
				}
				else if (c == '/')
				{
					value = 63;
				}
				else if (c == '=')
				{
					++padding;
					continue;
				}
				else if (std::isspace(static_cast<unsigned char>(c)) != 0)
				{
					continue;
				}
				else
				{
					throw std::runtime_error(where + " holds '" + std::string(1, c) + "', which is not base64");
				}
				// Padding may only be followed by more padding or white space. Bits left over at
				// the end are dropped, and the caller compares the length with the number of
				// cells.
				if (padding != 0)
				{
					throw std::runtime_error(where + " has base64 data after its end");
				}
				bits = (bits << 6) | static_cast<std::uint32_t>(value);
				count += 6;
				if (count >= 8)
				{
					count -= 8;
					out += static_cast<char>((bits >> count) & 0xFF);
				}
			}
			return out;
		}

		/// Exactly `size` bytes from zlib or gzip data: more or less is a broken layer, and no more
		/// than that is ever inflated.
		std::string inflate_exactly(const std::string &data, std::size_t size, bool gzip, const std::string &where)
		{
			z_stream stream{};
			// Adding 16 to the window bits tells zlib to expect a gzip header and trailer instead
			// of a zlib one.
			if (inflateInit2(&stream, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK)
			{
				throw std::runtime_error(where + ": cannot start inflating");
			}
			// The one spare byte reveals data that is too long. A layer of 2 x 2 cells expects 16
			// bytes and gets a buffer of 17: if all 17 are filled, the data holds too much, and
			// however far it would expand, nothing beyond them is written.
			std::string out(size + 1, '\0');
			stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
			stream.avail_in = static_cast<uInt>(data.size());
			stream.next_out = reinterpret_cast<Bytef *>(out.data());
			stream.avail_out = static_cast<uInt>(out.size());
			// Input and output are both handed over whole, so a single call has to reach
			// Z_STREAM_END. Any other result means that the buffer was too small or the data is
			// damaged or cut short.
			const int result = inflate(&stream, Z_FINISH);
			const std::size_t produced = out.size() - stream.avail_out;
			// The stream is released before the checks below, since each of them may throw.
			inflateEnd(&stream);
			// This check has to precede the next one: a full buffer without an end of stream means
			// too much data, while an unfilled one means broken data.
			if (result != Z_STREAM_END && produced == out.size())
			{
				throw std::runtime_error(where + " inflates to more than the " + std::to_string(size) +
					" bytes of its tiles");
			}
			if (result != Z_STREAM_END)
			{
				throw std::runtime_error(where + " holds broken or cut " + (gzip ? "gzip" : "zlib") + " data");
			}
			// A stream may also end properly at the wrong length, either short of `size` or
			// exactly on the spare byte.
			if (produced != size)
			{
				throw std::runtime_error(where + " inflates to " + std::to_string(produced) + " bytes, not the " +
					std::to_string(size) + " of its tiles");
			}
			out.resize(size);
			return out;
		}

		// Commas and white space both end a number, and empty fields are skipped, so line breaks
		// and a trailing comma do no harm. "1,2,\n3" gives three ids. A field left blank by
		// mistake shows up as a wrong count in read_layer_data.
		std::vector<std::uint32_t> parse_csv(const std::string &text, const std::string &where)
		{
			std::vector<std::uint32_t> gids;
			std::string number;
			auto flush = [&]() {
				if (!number.empty())
				{
					gids.push_back(parse_unsigned(number, where, "a tile id"));
					number.clear();
				}
			};
			for (const char c : text)
			{
				if (c == ',' || std::isspace(static_cast<unsigned char>(c)) != 0)
				{
					flush();
				}
				else
				{
					number += c;
				}
			}
			// The last number usually has no separator after it, so it is still pending when the
			// loop ends.
			flush();
			return gids;
		}

		// Gives one id per cell, in row order and with the flip bits still set, or throws. `where`
		// names the layer in the messages. The caller must have bounded `cells`, since `cells * 4`
		// sets the size of the inflate buffer.
		std::vector<std::uint32_t> read_layer_data(Node data, std::size_t cells, const std::string &where)
		{
			if (XmlDocument::first_child(data, "chunk") != nullptr)
			{
				throw std::runtime_error(where + " is stored in chunks: infinite maps are not supported");
			}
			const std::string encoding = text_attribute(data, "encoding");
			const std::string compression = text_attribute(data, "compression");
			std::vector<std::uint32_t> gids;
			if (encoding.empty())
			{
				for (const Node tile : XmlDocument::children(data, "tile"))
				{
					// A <tile> without a gid is an empty cell. It counts as 0, so the cells after
					// it keep their places.
					gids.push_back(unsigned_attribute(tile, "gid", where, 0u));
				}
			}
			else if (encoding == "csv")
			{
				gids = parse_csv(XmlDocument::content(data), where);
			}
			else if (encoding == "base64")
			{
				std::string bytes = decode_base64(XmlDocument::content(data), where);
				if (compression == "zlib" || compression == "gzip")
				{
					bytes = inflate_exactly(bytes, cells * 4, compression == "gzip", where);
				}
				else if (!compression.empty())
				{
					throw std::runtime_error(where + " is compressed with " + compression +
						", which is not supported (zlib and gzip are)");
				}
				if (bytes.size() % 4 != 0)
				{
					throw std::runtime_error(where + " holds " + std::to_string(bytes.size()) +
						" bytes, not whole 4-byte tile ids");
				}
				for (std::size_t i = 0; i < bytes.size(); i += 4)
				{
					const auto *b = reinterpret_cast<const unsigned char *>(bytes.data() + i);
					// Ids are stored with the lowest byte first, whatever the machine's own order:
					// the bytes 2, 0, 0, 0x80 give 0x80000002. The top byte is widened to unsigned
					// before the shift, because it carries the flip bits and would otherwise reach
					// the sign bit of an int.
					gids.push_back(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
				}
			}
			else
			{
				throw std::runtime_error(where + " has the encoding '" + encoding +
					"', which is not supported (csv and base64 are)");
			}
			// This is the common check for all encodings. Later code derives column and row from
			// the index, so a list of another length would put tiles in the wrong cells.
			if (gids.size() != cells)
			{
				throw std::runtime_error(where + " holds " + std::to_string(gids.size()) + " tiles, not " +
					std::to_string(cells));
			}
			return gids;
		}

		// ------------------------------------------------------------------------------------

		class Reader
		{
		public:
			// A Reader serves for one read(), which moves the finished map out. `source` is only
			// the file name, for messages; `tmx` keeps the full path, from which relative tile set
			// and picture paths are resolved.
			explicit Reader(const std::filesystem::path &tmx) : tmx(tmx), source(tmx.filename().string()) {}

			TiledMap read()
			{
				const XmlDocument document(read_whole_file(tmx), source);
				const Node root = document.root();
				if (XmlDocument::node_name(root) != "map")
				{
					fail(source, "is not a Tiled map: its root element is <" + XmlDocument::node_name(root) + ">");
				}
				const std::string orientation = text_attribute(root, "orientation");
				if (orientation != "orthogonal")
				{
					fail(source, "has " + (orientation.empty() ? std::string("no") : orientation) +
							" orientation: only orthogonal maps are supported");
				}
				if (text_attribute(root, "infinite") == "1")
				{
					fail(source, "is an infinite map: infinite maps are not supported");
				}
				map.width = unsigned_attribute(root, "width", source);
				map.height = unsigned_attribute(root, "height", source);
				map.tile_width = unsigned_attribute(root, "tilewidth", source);
				map.tile_height = unsigned_attribute(root, "tileheight", source);
				// Sizes of 0 are refused before any layer is read, since read_tile_layer divides
				// by the width to name a cell.
				if (map.width == 0 || map.height == 0 || map.tile_width == 0 || map.tile_height == 0)
				{
					fail(source, "has a size of 0");
				}
				// The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and
				// slip under the limit. The check also bounds the memory that the layers can ask
				// for.
				if (static_cast<std::uint64_t>(map.width) * map.height > tiled_map_tile_limit)
				{
					fail(source, "has " + std::to_string(static_cast<std::uint64_t>(map.width) * map.height) +
							" tiles, more than the " + std::to_string(tiled_map_tile_limit) + " a world map takes");
				}
				read_layers(root);
				// A map with objects alone needs no tile set, so only tile layers make one
				// mandatory.
				if (map.tilesets.empty() && !map.tile_layers.empty())
				{
					fail(source, "has no tile set");
				}
				std::sort(map.tilesets.begin(), map.tilesets.end(),
					[](const auto &a, const auto &b) { return a.first_gid < b.first_gid; });
				// `map` is a member, so without std::move the return would copy it.
				return std::move(map);
			}

		private:
			// Groups are entered recursively and their layers are appended where they occur, which
			// flattens the tree but keeps document order. Elements of other names are skipped
			// without a message.
			void read_layers(Node parent)
			{
				for (const Node node : XmlDocument::children(parent))
				{
					const std::string name = XmlDocument::node_name(node);
					if (name == "tileset")
					{
						map.tilesets.push_back(read_tileset_reference(node));
					}
					else if (name == "layer")
					{
						map.tile_layers.push_back(read_tile_layer(node));
					}
					else if (name == "objectgroup")
					{
						read_objects(node);
					}
					else if (name == "group")
					{
						read_layers(node);
					}
				}
			}

			// The first id belongs to the map's reference, so it is read here for both kinds of
			// tile set. The base folder differs: pictures of an embedded set are found relative to
			// the map, those of an external one relative to its TSX file.
			TiledTileset read_tileset_reference(Node node)
			{
				const std::uint32_t first_gid = unsigned_attribute(node, "firstgid", source);
				const auto external = XmlDocument::attribute(node, "source");
				if (!external)
				{
					return read_tileset(node, first_gid, tmx.parent_path(), source);
				}
				// If the attribute holds an absolute path, the / operator of std::filesystem lets
				// it replace the map's folder.
				const std::filesystem::path file = tmx.parent_path() / *external;
				const std::string file_source = file.filename().string();
				if (lower(file.extension().string()) != ".tsx")
				{
					fail(source, "names the tile set '" + *external + "': only TSX tile sets are read");
				}
				std::error_code error;
				if (!std::filesystem::is_regular_file(file, error))
				{
					fail(source, "names the tile set '" + *external + "', which does not exist");
				}
				const XmlDocument document(read_whole_file(file), file_source);
				if (XmlDocument::node_name(document.root()) != "tileset")
				{
					fail(file_source, "is not a Tiled tile set");
				}
				return read_tileset(document.root(), first_gid, file.parent_path(), file_source);
			}

			static TiledTileset read_tileset(Node node, std::uint32_t first_gid,
				const std::filesystem::path &base, const std::string &where)
			{
				TiledTileset set;
				set.first_gid = first_gid;
				set.source = where;
				set.name = text_attribute(node, "name");
				set.tile_width = unsigned_attribute(node, "tilewidth", where);
				set.tile_height = unsigned_attribute(node, "tileheight", where);
				set.margin = unsigned_attribute(node, "margin", where, 0u);
				set.spacing = unsigned_attribute(node, "spacing", where, 0u);
				set.columns = unsigned_attribute(node, "columns", where, 0u);
				set.tile_count = unsigned_attribute(node, "tilecount", where, 0u);
				// The global id 0 marks an empty cell, so no set may start there.
				if (set.first_gid == 0 || (set.tile_width == 0 || set.tile_height == 0))
				{
					fail(where, "tile set '" + set.name + "' has a first id or a tile size of 0");
				}
				if (const Node image = XmlDocument::first_child(node, "image"))
				{
					set.image = base / text_attribute(image, "source");
					if (const auto trans = XmlDocument::attribute(image, "trans"))
					{
						set.transparent = parse_colour(*trans, where);
					}
				}
				// Only tiles with an element of their own get an entry, so in a set cut from one
				// picture the absence of an id from `tiles` doesn't mean that the tile is missing.
				// has_tile takes account of this.
				for (const Node tile : XmlDocument::children(node, "tile"))
				{
					const std::uint32_t id = unsigned_attribute(tile, "id", where);
					TiledTile &entry = set.tiles[id];
					entry.properties = read_properties(tile);
					if (const Node image = XmlDocument::first_child(tile, "image"))
					{
						entry.image = base / text_attribute(image, "source");
					}
				}
				// The set needs a picture of its own or at least one tile with a picture. Single
				// tiles of a collection may lack one; has_tile then refuses them.
				if (!set.image && std::none_of(set.tiles.begin(), set.tiles.end(),
									  [](const auto &t) { return t.second.image.has_value(); }))
				{
					fail(where, "tile set '" + set.name + "' has no picture");
				}
				return set;
			}

			TiledTileLayer read_tile_layer(Node node)
			{
				TiledTileLayer layer;
				layer.name = text_attribute(node, "name");
				const std::string where = source + ": layer '" + layer.name + "'";
				// A layer that gives no size takes the map's. One that gives a size has to match
				// it, so every layer has width x height cells and stays within the tile limit.
				const std::uint32_t width = unsigned_attribute(node, "width", source, map.width);
				const std::uint32_t height = unsigned_attribute(node, "height", source, map.height);
				if (width != map.width || height != map.height)
				{
					fail(source, "layer '" + layer.name + "' is " + std::to_string(width) + " x " +
							std::to_string(height) + " tiles, the map " + std::to_string(map.width) + " x " +
							std::to_string(map.height));
				}
				const Node data = XmlDocument::first_child(node, "data");
				if (data == nullptr)
				{
					fail(source, "layer '" + layer.name + "' has no data");
				}
				layer.gids = read_layer_data(data, static_cast<std::size_t>(width) * height, where);
				for (std::size_t i = 0; i < layer.gids.size(); ++i)
				{
					// The turn bit lies outside tiled_tile_id_bits, so find_tileset would mask it
					// away and the tile would appear unturned. The position follows from the
					// index: in a map 5 wide, index 13 is column 3, row 2.
					if ((layer.gids[i] & hexagonal_turn) != 0)
					{
						fail(source, "layer '" + layer.name + "' has a tile turned by 120 degrees at column " +
								std::to_string(i % width) + ", row " + std::to_string(i / width) +
								": hexagonal turns are not supported");
					}
				}
				return layer;
			}

			void read_objects(Node group)
			{
				for (const Node node : XmlDocument::children(group, "object"))
				{
					TiledObject object;
					object.id = unsigned_attribute(node, "id", source, 0u);
					object.name = text_attribute(node, "name");
					// "class" is used only if there is no "type" attribute at all; an empty "type"
					// still takes precedence.
					object.type = XmlDocument::attribute(node, "type").value_or(text_attribute(node, "class"));
					object.x = number_attribute(node, "x", source);
					object.y = number_attribute(node, "y", source);
					object.rotation = number_attribute(node, "rotation", source);
					object.properties = read_properties(node);
					// An object made from a template stores only what differs from it, so the
					// defaults filled in above would be wrong values.
					if (XmlDocument::attribute(node, "template"))
					{
						fail(source, "object " + std::to_string(object.id) +
								" comes from a template: object templates are not supported");
					}
					map.objects.push_back(std::move(object));
				}
			}

			std::filesystem::path tmx;
			std::string source;
			TiledMap map;
		};
	}

	bool TiledTileset::has_tile(std::uint32_t id) const
	{
		// With one picture, ids run from 0 to tile_count - 1. A count of 0 means that the file
		// gave none, so every id is accepted. A collection may have gaps between its ids, so there
		// only a tile with a picture counts.
		if (image)
		{
			return tile_count == 0 || id < tile_count;
		}
		const auto found = tiles.find(id);
		return found != tiles.end() && found->second.image.has_value();
	}

	// With sets starting at 1 and 101, the id 0x80000069 loses its flip bit and becomes 105, which
	// gives the second set and local id 4. `local_id` is meaningful only if the result isn't null,
	// though it may have been written anyway. The pointer refers into `tilesets` and is invalid
	// once that vector changes.
	const TiledTileset *TiledMap::find_tileset(std::uint32_t gid, std::uint32_t &local_id) const
	{
		gid &= tiled_tile_id_bits;
		if (gid == 0)
		{
			return nullptr;
		}
		const TiledTileset *found = nullptr;
		// The last set that starts at or below the id wins, which is the right one only while the
		// sets are sorted by first id. Code that builds a TiledMap without Reader has to sort them
		// too.
		for (const auto &set : tilesets)
		{
			if (set.first_gid <= gid)
			{
				found = &set;
			}
		}
		if (found == nullptr)
		{
			return nullptr;
		}
		local_id = gid - found->first_gid;
		return found->has_tile(local_id) ? found : nullptr;
	}

	TiledMap read_tiled_map(const std::filesystem::path &tmx)
	{
		std::error_code error;
		// The overload with an error code doesn't throw, so an unreadable path gives the same
		// message as a missing file.
		if (!std::filesystem::is_regular_file(tmx, error))
		{
			throw std::runtime_error("the Tiled map '" + tmx.string() + "' does not exist");
		}
		return Reader(tmx).read();
	}
}
