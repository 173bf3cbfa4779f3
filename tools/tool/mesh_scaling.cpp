/*
 * Makes a scaled copy of a mesh file by patching its bytes, without parsing it into a mesh. The
 * header gives the place, size and number of the vertex and sub-mesh records; in each record only
 * the floats that hold lengths are multiplied, and all else is copied unchanged.
 */
#include "mesh_scaling.hpp"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace loamwick::tool
{
	namespace
	{
		std::uint32_t read_u32(const std::string &bytes, std::uint64_t at, const std::string &name)
		{
			// Offsets come from the file, so each read is checked; they are 64 bits wide, so sums
			// of 32-bit fields cannot wrap.
			if (at + 4 > bytes.size())
			{
				throw std::runtime_error("the mesh file '" + name + "' is cut short");
			}
			std::uint32_t value = 0;
			// Builds the value from its highest byte down, as the file stores the lowest first: 01
			// 02 00 00 gives 513.
			for (int i = 3; i >= 0; --i)
			{
				value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::uint64_t>(i)]);
			}
			return value;
		}

		void scale_floats(std::string &bytes, std::uint64_t at, int count, float scale, const std::string &name)
		{
			if (at + 4 * static_cast<std::uint64_t>(count) > bytes.size())
			{
				throw std::runtime_error("the mesh file '" + name + "' is cut short");
			}
			for (int i = 0; i < count; ++i)
			{
				float value = 0.0f;
				// The floats may lie at unaligned offsets, so they are copied out and back.
				std::memcpy(&value, bytes.data() + at + 4 * i, 4);
				value *= scale;
				std::memcpy(bytes.data() + at + 4 * i, &value, 4);
			}
		}
	}

	std::string scale_mesh_file(const std::string &bytes, float scale, const std::string &name)
	{
		if (bytes.compare(0, 4, "q3dx") != 0)
		{
			throw std::runtime_error("'" + name + "' is not a mesh file");
		}
		std::string scaled = bytes;
		const std::uint64_t header = read_u32(bytes, 24, name);
		const std::uint32_t vertex_count = read_u32(bytes, header, name);
		const std::uint32_t vertex_size = read_u32(bytes, header + 4, name);
		const std::uint32_t vertex_offset = read_u32(bytes, header + 8, name);
		const std::uint32_t sub_mesh_count = read_u32(bytes, header + 24, name);
		const std::uint32_t sub_mesh_size = read_u32(bytes, header + 28, name);
		const std::uint32_t sub_mesh_offset = read_u32(bytes, header + 32, name);
		if (header + 37 > bytes.size())
		{
			throw std::runtime_error("the mesh file '" + name + "' is cut short");
		}
		const auto options = static_cast<std::uint8_t>(bytes[header + 36]);
		// The position follows the texture coordinates, the normal and the tangent present.
		std::uint64_t position = 8;
		// Options 0x04 give 8 + 8 + 12 = 28; options 0x01, which means no normal, give 8.
		position += (options & 0x04) != 0 ? 8 : 0;
		position += (options & 0x01) == 0 ? 12 : 0;
		position += (options & 0x02) != 0 ? 12 : 0;
		for (std::uint32_t i = 0; i < vertex_count; ++i)
		{
			scale_floats(scaled, vertex_offset + static_cast<std::uint64_t>(i) * vertex_size + position, 3,
				scale, name);
		}
		for (std::uint32_t i = 0; i < sub_mesh_count; ++i)
		{
			scale_floats(scaled, sub_mesh_offset + static_cast<std::uint64_t>(i) * sub_mesh_size + 132, 6,
				scale, name);
		}
		return scaled;
	}
}
