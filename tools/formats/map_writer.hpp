#pragma once

#include "loamwick/core/vec3.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace loamwick::formats
{
	/// A placed 3D object. The loader drops the first two characters of the name, so names are
	/// normally written with a "./" in front.
	struct MapObject
	{
		/// Raw bytes of the 80-byte name field (UTF-8); longer names are cut, shorter ones padded
		/// with NUL bytes, so a name of 80 bytes or more has no NUL at all.
		std::string name;
		Vec3 position;
		/// Degrees about x, y and z.
		Vec3 rotation;
	};

	struct MapLight
	{
		Vec3 position;
		/// Red, green and blue; may exceed 1.
		Vec3 colour{1.0f, 1.0f, 1.0f};
	};

	/// Header fields written instead of the true ones, for files that lie about themselves.
	struct MapHeaderOverride
	{
		std::optional<std::uint32_t> width;
		std::optional<std::uint32_t> height;
		std::optional<std::uint32_t> tile_map_offset;
		std::optional<std::uint32_t> object_record_size;
		std::optional<std::uint32_t> object_count;
		std::optional<std::uint32_t> object_offset;
		std::optional<std::uint32_t> light_record_size;
		std::optional<std::uint32_t> light_count;
		std::optional<std::uint32_t> light_offset;
	};

	/// A map file: the 72-byte header, then the tile map, the object records and the light
	/// records, each block right after the one before.
	struct MapFile
	{
		std::array<char, 4> magic{'g', 'o', 'r', 'v'};
		std::uint32_t width = 0;
		std::uint32_t height = 0;
		/// width × height bytes, row by row; the writer pads a short grid with 255 (no tile) and
		/// cuts a long one.
		std::vector<std::uint8_t> tiles;
		std::vector<MapObject> objects;
		std::vector<MapLight> lights;
		Vec3 ambient{0.2f, 0.2f, 0.2f};
		/// The header byte at offset 56, which no reader interprets.
		std::uint8_t header_byte = 0;
		/// Bytes after the fields of each record, written as `padding_byte`.
		std::uint32_t object_padding = 0;
		std::uint32_t light_padding = 0;
		std::uint8_t padding_byte = 0xCD;
		MapHeaderOverride override;

		/// Sets the tile at column x, row y; a short grid grows to width × height first, filled with
		/// 255 (no tile).
		void set_tile(std::uint32_t x, std::uint32_t y, std::uint8_t value);
	};

	constexpr std::uint32_t map_header_size = 72;
	constexpr std::uint32_t map_object_fields_size = 104;
	constexpr std::uint32_t map_light_fields_size = 24;
	constexpr std::uint32_t map_object_name_size = 80;

	/// Where each block lands in `write_map(file)`.
	struct MapLayout
	{
		std::uint32_t tile_map_offset;
		std::uint32_t object_offset;
		std::uint32_t light_offset;
		std::uint32_t size;
	};
	MapLayout get_map_layout(const MapFile &file);

	/// The file's bytes.
	std::string write_map(const MapFile &file);
	void write_map_file(const std::filesystem::path &path, const MapFile &file);
}
