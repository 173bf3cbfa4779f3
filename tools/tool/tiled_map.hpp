#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace loamwick::tool
{
	/// One custom property of a Tiled map, tile or object.
	struct TiledProperty
	{
		/// "string", "int", "float", "bool", "color", "file", ...
		std::string type = "string";
		std::string value;
	};
	using TiledProperties = std::map<std::string, TiledProperty>;

	struct TiledTile
	{
		TiledProperties properties;
		/// The picture of a tile of an image collection.
		std::optional<std::filesystem::path> image;
	};

	/// A tile set, embedded in the map or read from its TSX file. A tile set cut from one
	/// picture has `image`; an image collection has a picture per tile instead.
	struct TiledTileset
	{
		std::uint32_t first_gid = 1;
		std::string name;
		/// The TSX file, or the map for an embedded tile set; for messages.
		std::string source;
		std::uint32_t tile_width = 0;
		std::uint32_t tile_height = 0;
		std::uint32_t margin = 0;
		std::uint32_t spacing = 0;
		std::uint32_t columns = 0;
		std::uint32_t tile_count = 0;
		std::optional<std::filesystem::path> image;
		/// The colour that the picture's transparent texels have (its "trans" attribute).
		std::optional<std::array<std::uint8_t, 3>> transparent;
		/// By local id: the tiles that carry properties or pictures of their own.
		std::map<std::uint32_t, TiledTile> tiles;

		/// Whether the local id names a tile of the set.
		bool has_tile(std::uint32_t id) const;
	};

	/// A global tile id carries in its top bits how the tile is mirrored: first across its
	/// diagonal (a transpose), then horizontally, then vertically; turns by 90 degrees are two of these.
	constexpr std::uint32_t tiled_flipped_horizontally = 0x80000000u;
	constexpr std::uint32_t tiled_flipped_vertically = 0x40000000u;
	constexpr std::uint32_t tiled_flipped_diagonally = 0x20000000u;
	constexpr std::uint32_t tiled_tile_id_bits = 0x0FFFFFFFu;

	struct TiledTileLayer
	{
		std::string name;
		/// Global tile ids row by row, row 0 at the top, with their flip bits; 0 is an empty cell.
		std::vector<std::uint32_t> gids;
	};

	struct TiledObject
	{
		std::uint32_t id = 0;
		std::string name;
		/// The object's type (Tiled 1.8 and older) or class (1.9 and newer).
		std::string type;
		/// Pixels from the map's top left corner.
		double x = 0.0;
		double y = 0.0;
		/// Degrees clockwise, as Tiled shows them.
		double rotation = 0.0;
		TiledProperties properties;
	};

	/// What an orthogonal Tiled map holds that a world map can take.
	struct TiledMap
	{
		std::uint32_t width = 0;
		std::uint32_t height = 0;
		std::uint32_t tile_width = 0;
		std::uint32_t tile_height = 0;
		std::vector<TiledTileset> tilesets;
		/// In document order, those of group layers included.
		std::vector<TiledTileLayer> tile_layers;
		/// The objects of every object layer, in document order.
		std::vector<TiledObject> objects;

		/// The tile set that holds the global id (flip bits ignored), and the tile's local id in it;
		/// nullptr when none.
		const TiledTileset *find_tileset(std::uint32_t gid, std::uint32_t &local_id) const;
	};

	/// The most tiles a map may have: a world map makes one object of every tile.
	constexpr std::uint32_t tiled_map_tile_limit = 1024 * 1024;

	/// Reads a TMX file and the TSX files it names. Layer data in CSV, in base64, and in base64
	/// compressed with zlib or gzip, or as one element per tile; tiles may be flipped or turned.
	/// Orientations other than orthogonal, infinite maps and hexagonal turns fail with a message
	/// naming the feature, as does every broken or cut input.
	TiledMap read_tiled_map(const std::filesystem::path &tmx);
}
