#pragma once

#include "loamwick/core/vec3.hpp"
#include "loamwick/core/vec4.hpp"
#include "loamwick/fs/basic_loader.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace loamwick
{
	class Scene;

	/// Reads a "gorv" map file into a cleared scene: one floor object per ground or water tile,
	/// one object per placed 3D object and one light per light record. Each block is found by
	/// its offset and each record by its record size, so records may carry more than is read.
	class MapLoader : public BasicLoader
	{
	public:
		/// The header fields that are interpreted.
		struct Header
		{
			/// Tiles along x.
			std::uint32_t width = 0;
			/// Tiles along y.
			std::uint32_t height = 0;
			/// Where the tile map begins, one byte per tile, row by row.
			std::uint32_t tile_map_offset = 0;
			/// Bytes of one object record.
			std::uint32_t object_record_size = 0;
			/// The number of object records.
			std::uint32_t object_count = 0;
			/// Where the object records begin.
			std::uint32_t object_offset = 0;
			/// Bytes of one light record.
			std::uint32_t light_record_size = 0;
			/// The number of light records.
			std::uint32_t light_count = 0;
			/// Where the light records begin.
			std::uint32_t light_offset = 0;
			/// The file's colour with alpha 1.
			Vec4 ambient_colour;
		};

		/// One placed 3D object of the file.
		struct ObjectRecord
		{
			/// The name field without its first two characters.
			std::wstring mesh_name;
			/// Where the object stands, in world coordinates.
			Vec3 position;
			/// Degrees about x, y and z.
			Vec3 rotation;
		};

		/// One light of the file.
		struct LightRecord
		{
			/// Where the light stands, in world coordinates.
			Vec3 position;
			/// Its colour, red, green and blue.
			Vec3 colour;
		};

		/// The colours a light record becomes.
		struct LightColours
		{
			/// The diffuse colour.
			Vec4 diffuse;
			/// Constant, linear, quadratic factor and radius offset.
			Vec4 attenuation;
		};

		/// Rows 0 to 2 of a row-major 4 × 4 matrix.
		using Transform = std::array<float, 12>;

		/// The tile value of water.
		static constexpr std::uint8_t water_tile = 0;
		/// Tile values from this one up are lowered to the water's level.
		static constexpr std::uint8_t first_lowered_tile = 231;
		/// The tile value of a tile without floor.
		static constexpr std::uint8_t no_tile = 255;
		/// Bytes of an object record's name field.
		static constexpr std::uint32_t object_name_size = 80;

		/// Reads the "gorv" map file of the source.
		explicit MapLoader(std::shared_ptr<DataSource> source);

		/// The whole of a world load from a map: clears the scene, loads the map, adds the sun, updates,
		/// and merges static objects when asked to.
		static void load_map(Scene &scene, const std::wstring &name, bool static_instancing);

		/// Fills the cleared scene with the file's tiles, objects and lights.
		void load(Scene &scene);

		/// Checks the magic and reads the header from the start of the file, with its log lines.
		Header read_header();
		/// width × height bytes, row by row, checked against the file before anything is
		/// allocated.
		std::vector<std::uint8_t> read_tile_map(const Header &header);
		/// Record i of the 3D objects.
		ObjectRecord read_object(const Header &header, std::uint32_t i);
		/// Record i of the lights.
		LightRecord read_light(const Header &header, std::uint32_t i);

		/// "tiles/tile12.bmp" for tile 12.
		static std::wstring get_tile_material_name(std::uint8_t tile);
		/// The height of a ground tile (1 to 254) or of water (0).
		static float get_tile_height(std::uint8_t tile);
		/// The 3 × 3 unit floor tile turned into place at column x, row y and height z.
		static Transform get_tile_transform(std::uint32_t x, std::uint32_t y, float z);
		/// Rz · Rx · Ry of the angles in degrees, translated to the position.
		static Transform get_object_transform(const Vec3 &position, const Vec3 &rotation);
		/// A colour brighter than 1 keeps its hue at full brightness and reaches farther.
		static LightColours get_light_colours(const Vec3 &colour);

	private:
		void load_tiles(Scene &scene, const Header &header);
		void load_objects(Scene &scene, const Header &header);
		void load_lights(Scene &scene, const Header &header);
		/// Records smaller than their fields would overlap.
		void check_record_size(const wchar_t *block, std::uint32_t count,
			std::uint32_t record_size, std::uint32_t fields_size) const;
		/// Positions summed in 64 bits fail like the data source instead of wrapping round.
		void set_record_position(std::uint32_t offset, std::uint32_t index, std::uint32_t size);
		Vec3 read_vec3();
	};
}
