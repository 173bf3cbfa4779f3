/*
 * Serialises a MapFile into one string in file order and can save that string to disk. Numbers go
 * out little-endian, floats as their raw bits, so a field's offset is the number of bytes appended
 * before it. The layout is computed first, from the size constants and paddings, and the writer
 * then has to append just as many bytes; a change to a record's fields therefore needs its size
 * constant changed too.
 */
#include "formats/map_writer.hpp"

#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace loamwick::formats
{
	namespace
	{
		void put_u8(std::string &out, std::uint8_t value)
		{
			out.push_back(static_cast<char>(value));
		}

		// Shifting instead of copying memory gives the same bytes on every host: 0x01020304 goes
		// out as 04 03 02 01.
		void put_u32(std::string &out, std::uint32_t value)
		{
			for (int i = 0; i < 4; ++i)
			{
				put_u8(out, static_cast<std::uint8_t>(value >> (8 * i)));
			}
		}

		void put_vec3(std::string &out, const Vec3 &v)
		{
			for (const float f : {v.x, v.y, v.z})
			{
				std::uint32_t bits;
				std::memcpy(&bits, &f, 4);
				put_u32(out, bits);
			}
		}

		std::uint32_t checked_size(std::uint64_t size)
		{
			if (size > std::numeric_limits<std::uint32_t>::max())
			{
				throw std::length_error("A map file is limited to 4 GiB");
			}
			return static_cast<std::uint32_t>(size);
		}

		std::uint64_t tile_bytes(const MapFile &file)
		{
			// The cast makes this a 64-bit product, so that checked_size sees a grid past 4 GiB
			// instead of a wrapped number.
			return static_cast<std::uint64_t>(file.width) * file.height;
		}
	}

	void MapFile::set_tile(std::uint32_t x, std::uint32_t y, std::uint8_t value)
	{
		const auto size = static_cast<std::size_t>(width) * height;
		if (tiles.size() < size)
		{
			tiles.resize(size, 255);
		}
		// Only the combined index is checked, with std::out_of_range past the end, so x must be
		// below width: in a grid 4 wide, x = 5, y = 0 is index 5, column 1 of the next row.
		tiles.at(static_cast<std::size_t>(y) * width + x) = value;
	}

	// For 2 x 2 tiles, one object and one light without padding, the blocks start at 72, 76 and
	// 180 and the file ends at 204.
	MapLayout get_map_layout(const MapFile &file)
	{
		const std::uint64_t tiles = map_header_size;
		const std::uint64_t objects = tiles + tile_bytes(file);
		const std::uint64_t lights =
			objects + file.objects.size() * std::uint64_t{map_object_fields_size + file.object_padding};
		const std::uint64_t end =
			lights + file.lights.size() * std::uint64_t{map_light_fields_size + file.light_padding};
		return {checked_size(tiles), checked_size(objects), checked_size(lights), checked_size(end)};
	}

	std::string write_map(const MapFile &file)
	{
		const MapLayout layout = get_map_layout(file);
		const auto &o = file.override;
		std::string out;
		out.reserve(layout.size);
		out.append(file.magic.data(), file.magic.size());
		// An override changes what the header claims and nothing else; the blocks stay where the
		// layout puts them.
		put_u32(out, o.width.value_or(file.width));
		put_u32(out, o.height.value_or(file.height));
		put_u32(out, o.tile_map_offset.value_or(layout.tile_map_offset));
		put_u32(out, 0);
		put_u32(out, o.object_record_size.value_or(map_object_fields_size + file.object_padding));
		put_u32(out, o.object_count.value_or(checked_size(file.objects.size())));
		put_u32(out, o.object_offset.value_or(layout.object_offset));
		put_vec3(out, {});
		put_u32(out, o.light_record_size.value_or(map_light_fields_size + file.light_padding));
		put_u32(out, o.light_count.value_or(checked_size(file.lights.size())));
		put_u32(out, o.light_offset.value_or(layout.light_offset));
		put_u8(out, file.header_byte);
		out.append(3, '\0');
		put_vec3(out, file.ambient);

		std::string tiles(file.tiles.begin(), file.tiles.end());
		tiles.resize(tile_bytes(file), static_cast<char>(255));
		out += tiles;

		for (const auto &object : file.objects)
		{
			std::string name = object.name.substr(0, map_object_name_size);
			name.resize(map_object_name_size, '\0');
			out += name;
			put_vec3(out, object.position);
			put_vec3(out, object.rotation);
			out.append(file.object_padding, static_cast<char>(file.padding_byte));
		}
		for (const auto &light : file.lights)
		{
			put_vec3(out, light.position);
			put_vec3(out, light.colour);
			out.append(file.light_padding, static_cast<char>(file.padding_byte));
		}
		return out;
	}

	void write_map_file(const std::filesystem::path &path, const MapFile &file)
	{
		if (path.has_parent_path())
		{
			std::filesystem::create_directories(path.parent_path());
		}
		std::ofstream stream(path, std::ios::binary | std::ios::trunc);
		const auto bytes = write_map(file);
		stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
		// A failed open is caught here as well, since writing to a stream that did not open leaves
		// it failed.
		if (!stream)
		{
			throw std::runtime_error("Cannot write " + path.string());
		}
	}
}
