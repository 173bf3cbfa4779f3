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
	/// Bits of the header's vertex options: which optional fields every vertex record carries.
	enum Q3dVertexOption : std::uint8_t
	{
		q3d_no_normal = 0x01,
		q3d_tangent = 0x02,
		q3d_texture_coordinate_1 = 0x04,
		q3d_color = 0x08,
		q3d_secondary_color = 0x10
	};

	/// Every field a vertex record can hold; only those the options select are written.
	struct Q3dVertex
	{
		float u = 0.0f;
		float v = 0.0f;
		float u1 = 0.0f;
		float v1 = 0.0f;
		Vec3 normal{0.0f, 0.0f, 1.0f};
		Vec3 tangent{1.0f, 0.0f, 0.0f};
		Vec3 position;
		std::array<std::uint8_t, 4> color{255, 255, 255, 255};
		std::array<std::uint8_t, 4> secondary_color{0, 0, 0, 255};
	};

	struct Q3dSubMesh
	{
		std::uint32_t options = 0;
		/// Raw bytes of the 128-byte name field (UTF-8); longer names are cut, shorter ones padded
		/// with NUL bytes.
		std::string material;
		Vec3 box_min;
		Vec3 box_max;
		std::uint32_t min_index = 0;
		std::uint32_t max_index = 0;
		std::uint32_t offset = 0;
		std::uint32_t count = 0;
	};

	/// Header fields written instead of the true ones, for files that lie about themselves.
	struct Q3dHeaderOverride
	{
		std::optional<std::uint32_t> header_offset;
		std::optional<std::uint32_t> vertex_count;
		std::optional<std::uint32_t> vertex_size;
		std::optional<std::uint32_t> vertex_offset;
		std::optional<std::uint32_t> index_count;
		std::optional<std::uint32_t> index_size;
		std::optional<std::uint32_t> index_offset;
		std::optional<std::uint32_t> sub_mesh_count;
		std::optional<std::uint32_t> sub_mesh_size;
		std::optional<std::uint32_t> sub_mesh_offset;
	};

	/// A mesh file: prefix, header, then the vertex, index and sub-mesh blocks (or, with
	/// `header_last`, the blocks first in reverse order and the header at the end).
	struct Q3dFile
	{
		std::array<char, 4> magic{'q', '3', 'd', 'x'};
		std::uint32_t version = 1;
		std::array<std::uint8_t, 16> reserved{};
		std::uint8_t vertex_options = 0;
		std::vector<Q3dVertex> vertices;
		std::vector<std::uint32_t> indices;
		std::vector<Q3dSubMesh> sub_meshes;
		/// Bytes after the fields of each record, written as `padding_byte`.
		std::uint32_t vertex_padding = 0;
		std::uint32_t index_padding = 0;
		std::uint32_t sub_mesh_padding = 0;
		std::uint8_t padding_byte = 0xCD;
		bool header_last = false;
		Q3dHeaderOverride override;

		/// Appends a sub-mesh over indices [offset, offset + count) with its box and index range
		/// computed from the vertices it uses.
		Q3dSubMesh &add_sub_mesh(const std::string &material, std::uint32_t offset,
			std::uint32_t count);
	};

	constexpr std::uint32_t q3d_prefix_size = 28;
	constexpr std::uint32_t q3d_header_size = 37;
	constexpr std::uint32_t q3d_index_record_size = 4;
	constexpr std::uint32_t q3d_sub_mesh_record_size = 172;
	constexpr std::uint32_t q3d_material_name_size = 128;

	/// Bytes of the fields of one vertex record under these options.
	std::uint32_t q3d_vertex_fields_size(std::uint8_t vertex_options);

	/// The file's bytes.
	std::string write_q3d(const Q3dFile &file);
	void write_q3d_file(const std::filesystem::path &path, const Q3dFile &file);
}
