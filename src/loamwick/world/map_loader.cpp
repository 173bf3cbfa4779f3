/*
 * Turns a binary map file into scene contents: floor tiles, placed objects and lights. load_map
 * runs a whole world load, opening the source and clearing the scene before a MapLoader fills it,
 * then adding the sun, merging on request and updating. load reads the header first, because the
 * later steps find their blocks through its offsets, counts and record sizes. The read methods
 * move the inherited file position and return plain values, while static helpers turn these into
 * materials, transforms and light colours without touching the file. A failed check throws
 * io_error and leaves in the scene whatever was added before it.
 */
#include "loamwick/world/map_loader.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/scene/light.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/world/static_instancing.hpp"

#include <algorithm>
#include <cmath>

namespace loamwick
{
	namespace
	{
		constexpr float degrees_to_radians = 0.017453292f;
		constexpr const wchar_t *floor_mesh_name = L"3dobjects/structures/wall1.q3d";
		// Name, position and rotation; position and colour.
		constexpr std::uint32_t object_fields_size = MapLoader::object_name_size + 24;
		constexpr std::uint32_t light_fields_size = 24;

		using Matrix3 = std::array<std::array<float, 3>, 3>;

		/// Rodrigues' formula for a unit axis: cos·I + (1 − cos)·a·aᵀ + sin·[a]×.
		Matrix3 axis_rotation(const Vec3 &a, float degrees)
		{
			const float angle = degrees * degrees_to_radians;
			const float c = std::cos(angle);
			const float s = std::sin(angle);
			const float t = 1.0f - c;
			// About z by 90 degrees, c is 0 and s and t are 1 (up to rounding), so the rows are
			// (0, -1, 0), (1, 0, 0) and (0, 0, 1): x turns towards y.
			return {{{c + t * a.x * a.x, t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y},
				{t * a.y * a.x + s * a.z, c + t * a.y * a.y, t * a.y * a.z - s * a.x},
				{t * a.z * a.x - s * a.y, t * a.z * a.y + s * a.x, c + t * a.z * a.z}}};
		}

		// The product a · b; applied to a column vector, b acts first and a second, so the order
		// of the arguments matters.
		Matrix3 multiply(const Matrix3 &a, const Matrix3 &b)
		{
			Matrix3 result{};
			for (int r = 0; r < 3; ++r)
			{
				for (int c = 0; c < 3; ++c)
				{
					result[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
				}
			}
			return result;
		}
	}

	MapLoader::MapLoader(std::shared_ptr<DataSource> source) : BasicLoader(std::move(source))
	{
	}

	void MapLoader::load_map(Scene &scene, const std::wstring &name, bool static_instancing)
	{
		log_info(LogCategoryType::file_io, format_message(L"Loading map file '%1%'.", name));
		{
			// The source is opened before the clear, so an exception from opening it leaves the
			// old scene in place. The header is checked only inside load, so a wrong magic number
			// leaves the scene cleared. The block ends the loader, and its hold on the source,
			// before merging starts.
			MapLoader loader(scene.get_resources().get_file_system().get_data_source(name));
			scene.clear();
			loader.load(scene);
		}
		scene.add_sun();
		if (static_instancing)
		{
			// Merging needs the objects' boxes, which adding them gave: the objects merged away
			// never choose lights, the others choose them once in the update that follows.
			try
			{
				StaticInstancing().build(scene);
			}
			catch (...)
			{
				// A failed merge still gets the update that the normal path would have reached,
				// then the same exception goes on to the caller.
				scene.update();
				throw;
			}
		}
		scene.update();
	}

	void MapLoader::load(Scene &scene)
	{
		log_info(LogCategoryType::map, format_message(L"Loading map '%1%'.", get_name()));
		const Header header = read_header();
		scene.get_shader_data().ambient_color = header.ambient_colour;
		load_tiles(scene, header);
		log_info(LogCategoryType::map, format_message(L"Loading %1% objects.", header.object_count));
		load_objects(scene, header);
		log_info(LogCategoryType::map, format_message(L"Loading %1% lights.", header.light_count));
		load_lights(scene, header);
	}

	void MapLoader::load_tiles(Scene &scene, const Header &header)
	{
		const std::vector<std::uint8_t> tiles = read_tile_map(header);
		// A grid of no rows may still claim four billion columns.
		if (tiles.empty())
		{
			return;
		}
		ResourceContext &resources = scene.get_resources();
		const auto materials = resources.get_material_manager();
		// Chosen once for the whole map. Water tiles use this name without the has_resource test
		// that ground tiles go through.
		const std::wstring water =
			resources.get_quality_settings().get_use_reflections() ? L"reflection" : L"water";
		// Column by column: the tiles' object ids follow this order.
		for (std::uint32_t x = 0; x < header.width; ++x)
		{
			for (std::uint32_t y = 0; y < header.height; ++y)
			{
				// The file stores rows but the loops walk columns, hence the index: with width 4,
				// the tile at x 1, y 2 is byte 2 · 4 + 1 = 9. The cast comes before the product so
				// that it is computed in std::size_t.
				const std::uint8_t tile = tiles[static_cast<std::size_t>(y) * header.width + x];
				if (tile == no_tile)
				{
					continue;
				}
				std::wstring material = water;
				if (tile != water_tile)
				{
					material = get_tile_material_name(tile);
					if (!materials->has_resource(material))
					{
						// A ground tile whose material is unknown gets no floor object; the load
						// goes on without an error.
						continue;
					}
				}
				const auto object =
					scene.add_object(floor_mesh_name, get_tile_transform(x, y, get_tile_height(tile)), {material});
				object->set_visible(true);
			}
		}
	}

	void MapLoader::load_objects(Scene &scene, const Header &header)
	{
		// Runs before the first record is read, so a bad record size adds no objects at all.
		check_record_size(L"object", header.object_count, header.object_record_size,
			object_fields_size);
		for (std::uint32_t i = 0; i < header.object_count; ++i)
		{
			const ObjectRecord record = read_object(header, i);
			const auto object =
				scene.add_object(record.mesh_name, get_object_transform(record.position, record.rotation));
			object->set_visible(true);
		}
	}

	void MapLoader::load_lights(Scene &scene, const Header &header)
	{
		check_record_size(L"light", header.light_count, header.light_record_size,
			light_fields_size);
		for (std::uint32_t i = 0; i < header.light_count; ++i)
		{
			const LightRecord record = read_light(header, i);
			const LightColours colours = get_light_colours(record.colour);
			const auto light = scene.add_light();
			light->set_position(Vec4(record.position, 1.0f));
			// Ambient and specular are zero, so the record's colour reaches the scene through the
			// diffuse term alone.
			light->set_ambient(Vec4(0.0f, 0.0f, 0.0f, 0.0f));
			light->set_diffuse(colours.diffuse);
			light->set_specular(Vec4(0.0f, 0.0f, 0.0f, 0.0f));
			light->set_attenuation(colours.attenuation);
			// Loading switches no light on; each one starts disabled.
			light->set_enabled(false);
		}
	}

	Vec3 MapLoader::read_vec3()
	{
		// Separate statements fix the order x, y, z in which the file is read; as arguments of an
		// ordinary function call, the reads could run in any order.
		const float x = read_float();
		const float y = read_float();
		const float z = read_float();
		return {x, y, z};
	}

	// The fields are read strictly in sequence, so the calls whose results are dropped are needed:
	// each moves the position past a field that isn't interpreted. Removing or reordering one
	// would shift every later field.
	MapLoader::Header MapLoader::read_header()
	{
		set_position(0);
		const auto magic = read_array<4>();
		if (magic != std::array<std::uint8_t, 4>{'g', 'o', 'r', 'v'})
		{
			throw io_error(format_message(L"File '%1%' has wrong magic number.", get_name()));
		}
		Header header;
		header.width = read_uint32();
		header.height = read_uint32();
		log_info(LogCategoryType::map,
			format_message(L"Tile map size <%1%, %2%>.", header.width, header.height));
		header.tile_map_offset = read_uint32();
		read_uint32();
		header.object_record_size = read_uint32();
		header.object_count = read_uint32();
		header.object_offset = read_uint32();
		read_uint32();
		read_uint32();
		read_uint32();
		header.light_record_size = read_uint32();
		header.light_count = read_uint32();
		header.light_offset = read_uint32();
		// This byte and the three skipped after it fill one four-byte word, which puts the ambient
		// colour at byte 60.
		read_uint8();
		skip(3);
		const Vec3 ambient = read_vec3();
		header.ambient_colour = Vec4(ambient, 1.0f);
		log_info(LogCategoryType::map,
			format_message(L"scene ambient color %1%.", header.ambient_colour));
		return header;
	}

	std::vector<std::uint8_t> MapLoader::read_tile_map(const Header &header)
	{
		// The product can pass 32 bits; it is checked before a byte is allocated for it.
		const std::uint64_t size = static_cast<std::uint64_t>(header.width) * header.height;
		// With offset 100 and 3 × 4 tiles, a file of 112 bytes passes and one of 111 throws. In 32
		// bits, 65536 × 65536 tiles would wrap to 0 and pass. An offset beyond the end throws even
		// for an empty map.
		if (header.tile_map_offset + size > get_size())
		{
			throw io_error(format_message(L"Tile map of <%1%, %2%> tiles at offset %3% doesn`t fit "
										  L"in file '%4%' of %5% bytes.",
							   header.width, header.height, header.tile_map_offset, get_name(),
							   get_size()));
		}
		std::vector<std::uint8_t> tiles(static_cast<std::size_t>(size));
		set_position(header.tile_map_offset);
		if (!tiles.empty())
		{
			read_bytes(tiles.data(), static_cast<std::uint32_t>(size));
		}
		return tiles;
	}

	void MapLoader::check_record_size(const wchar_t *block, std::uint32_t count,
		std::uint32_t record_size, std::uint32_t fields_size) const
	{
		// Records that overlap would let a tiny file claim billions of objects or lights.
		if (count != 0 && record_size < fields_size)
		{
			throw io_error(format_message(L"File '%1%' has %2% records of %3% bytes, but their "
										  L"fields need %4% bytes.",
							   get_name(), std::wstring(block), record_size, fields_size));
		}
	}

	void MapLoader::set_record_position(std::uint32_t offset, std::uint32_t index,
		std::uint32_t size)
	{
		// Offset 4,000,000,000 and index 10,000,000 with 104-byte records give 5,040,000,000; in
		// 32 bits this would wrap to 745,032,704, which might lie inside the file. The comparison
		// therefore comes before the narrowing cast.
		const std::uint64_t position = offset + static_cast<std::uint64_t>(index) * size;
		if (position > get_size())
		{
			throw io_error(
				format_message(L"Can`t set position to %1% in file '%2%'.", position, get_name()));
		}
		set_position(static_cast<std::uint32_t>(position));
	}

	MapLoader::ObjectRecord MapLoader::read_object(const Header &header, std::uint32_t i)
	{
		set_record_position(header.object_offset, i, header.object_record_size);
		ObjectRecord record;
		const std::wstring name = read_string(object_name_size);
		// substr throws when its start lies past the end, so the start is capped at the length: a
		// name of one character or none becomes empty.
		record.mesh_name = name.substr(std::min<std::size_t>(2, name.size()));
		record.position = read_vec3();
		record.rotation = read_vec3();
		return record;
	}

	MapLoader::LightRecord MapLoader::read_light(const Header &header, std::uint32_t i)
	{
		set_record_position(header.light_offset, i, header.light_record_size);
		LightRecord record;
		record.position = read_vec3();
		record.colour = read_vec3();
		return record;
	}

	std::wstring MapLoader::get_tile_material_name(std::uint8_t tile)
	{
		// The tile is promoted to int here, so it is written as a decimal number, not as a
		// character.
		return L"tiles/tile" + std::to_wstring(tile) + L".bmp";
	}

	float MapLoader::get_tile_height(std::uint8_t tile)
	{
		// Tiles 1 to 230 lie just below zero, at -0.001; water and tiles from 231 up lie at -0.25.
		return tile == water_tile || tile >= first_lowered_tile ? -0.25f : -0.001f;
	}

	MapLoader::Transform MapLoader::get_tile_transform(std::uint32_t x, std::uint32_t y, float z)
	{
		// The mesh's x axis becomes world z, its y axis becomes -y and its z axis becomes x, a
		// pure rotation without mirroring. Tile x 2, y 1 is placed at (6, 4.5, z).
		return {0.0f, 0.0f, 1.0f, 3.0f * static_cast<float>(x), 0.0f, -1.0f, 0.0f,
			3.0f * static_cast<float>(y) + 1.5f, 1.0f, 0.0f, 0.0f, z};
	}

	MapLoader::Transform MapLoader::get_object_transform(const Vec3 &position, const Vec3 &rotation)
	{
		// On column vectors the turn about y acts first, then x, then z. Swapping factors changes
		// the pose of objects turned about more than one axis.
		const Matrix3 r = multiply(multiply(axis_rotation({0.0f, 0.0f, 1.0f}, rotation.z),
									   axis_rotation({1.0f, 0.0f, 0.0f}, rotation.x)),
			axis_rotation({0.0f, 1.0f, 0.0f}, rotation.y));
		return {r[0][0], r[0][1], r[0][2], position.x, r[1][0], r[1][1], r[1][2], position.y,
			r[2][0], r[2][1], r[2][2], position.z};
	}

	MapLoader::LightColours MapLoader::get_light_colours(const Vec3 &colour)
	{
		// The colour (2, 1, 0) has m = 2: diffuse becomes (1, 0.5, 0), and the linear and
		// quadratic factors fall from 0.5 to 0.25. At m = 1 both branches would agree, so there is
		// no jump, and the division only happens with m above 1.
		const float m = std::max({colour.x, colour.y, colour.z});
		if (m > 1.0f)
		{
			const float k = 0.5f / m;
			return {{colour.x / m, colour.y / m, colour.z / m, 0.0f}, {0.1f, k, k, 0.0f}};
		}
		return {{colour.x, colour.y, colour.z, 0.0f}, {0.1f, 0.5f, 0.5f, 0.0f}};
	}
}
