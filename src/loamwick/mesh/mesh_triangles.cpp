#include "loamwick/mesh/mesh_triangles.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/gl/gl_binding_state.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/mesh/hardware_mesh.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/mesh/vertex_tool.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <source_location>

namespace loamwick
{
	namespace
	{
		/// The bytes of one of a mesh's buffers, wherever they live.
		struct Bytes
		{
			const std::uint8_t *data = nullptr;
			std::size_t size = 0;
			/// Holds what was read back from a buffer object.
			std::vector<std::uint8_t> copy;
		};

		/// Through GL_ARRAY_BUFFER, which is bound back to what the binding record names, so
		/// that the record stays true and no bound mesh loses its arrays.
		void read_back(const HardwareBuffer *buffer, Bytes &bytes)
		{
			if (buffer == nullptr)
			{
				return;
			}
			gl::glBindBuffer(GL_ARRAY_BUFFER, buffer->get_id());
			GLint size = 0;
			gl::glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
			bytes.copy.assign(static_cast<std::size_t>(std::max(size, 0)), 0);
			if (!bytes.copy.empty())
			{
				gl::glGetBufferSubData(GL_ARRAY_BUFFER, 0, size, bytes.copy.data());
			}
			gl::glBindBuffer(GL_ARRAY_BUFFER, GlBindingState::get().get_array_buffer());
			bytes.data = bytes.copy.data();
			bytes.size = bytes.copy.size();
		}

		void take(const MemoryBuffer *buffer, Bytes &bytes)
		{
			if (buffer != nullptr)
			{
				bytes.data = buffer->get_data();
				bytes.size = buffer->get_size();
			}
		}

		/// The position's vertex buffer and the index buffer of a mesh of that kind, if it is
		/// one, with `get` taking a buffer's bytes.
		template <typename Kind, typename Get>
		bool get_buffers_of(const Mesh &mesh, std::uint32_t vertex_buffer, Bytes &vertices,
			Bytes &indices, Get get)
		{
			const auto *kind = dynamic_cast<const Kind *>(&mesh);
			if (kind == nullptr)
			{
				return false;
			}
			const auto &buffers = kind->get_vertex_buffers();
			get(vertex_buffer < buffers.size() ? buffers[vertex_buffer].get() : nullptr, vertices);
			get(kind->get_index_buffer().get(), indices);
			return true;
		}

		void get_buffers(const Mesh &mesh, std::uint32_t vertex_buffer, Bytes &vertices,
			Bytes &indices, std::source_location where = std::source_location::current())
		{
			if (!get_buffers_of<MemoryMesh>(mesh, vertex_buffer, vertices, indices, take)
				&& !get_buffers_of<HardwareMesh>(mesh, vertex_buffer, vertices, indices, read_back))
			{
				throw internal_error(
					format_message(L"Can`t read the triangles of mesh '%1%'.", mesh.get_name()),
					where);
			}
		}

		const VertexElement *find_position(const VertexElements &elements)
		{
			for (const auto &element : elements)
			{
				if (element.semantic == VertexElementSemanticType::position)
				{
					return &element;
				}
			}
			return nullptr;
		}

		std::vector<Vec3> read_positions(const VertexElement &element, std::uint32_t stride,
			std::uint32_t vertex_count, const Bytes &bytes)
		{
			const std::size_t size = static_cast<std::size_t>(std::max(element.size, 0));
			const std::size_t first = element.offset;
			if (bytes.data == nullptr || size == 0 || bytes.size < first + size)
			{
				return {};
			}
			const std::size_t fitting = stride == 0 ? vertex_count : (bytes.size - first - size) / stride + 1;
			std::vector<Vec3> positions(std::min<std::size_t>(vertex_count, fitting));
			for (std::size_t i = 0; i < positions.size(); ++i)
			{
				positions[i] =
					VertexTool::get_value(element.type, element.normalized, bytes.data + first + i * stride)
						.xyz();
			}
			return positions;
		}

		std::uint32_t read_index(const Bytes &bytes, std::size_t i, std::uint32_t index_size)
		{
			if (index_size == 4)
			{
				std::uint32_t value;
				std::memcpy(&value, bytes.data + i * 4, 4);
				return value;
			}
			std::uint16_t value;
			std::memcpy(&value, bytes.data + i * 2, 2);
			return value;
		}

		void grow(AxisAlignedBox &box, bool &empty, const Vec3 &p)
		{
			box = empty ? AxisAlignedBox(p, p) : AxisAlignedBox(min(box.min, p), max(box.max, p));
			empty = false;
		}
	}

	Vec3 transform_point(MeshTriangles::Transform transform, const Vec3 &p)
	{
		Vec3 result;
		for (int r = 0; r < 3; ++r)
		{
			const float *row = &transform[static_cast<std::size_t>(r) * 4];
			result[r] = row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3];
		}
		return result;
	}

	AxisAlignedBox transform_box(MeshTriangles::Transform transform, const AxisAlignedBox &box)
	{
		AxisAlignedBox result;
		for (unsigned k = 0; k < 8; ++k)
		{
			const Vec3 corner((k & 1) ? box.min.x : box.max.x, (k & 2) ? box.min.y : box.max.y,
				(k & 4) ? box.min.z : box.max.z);
			const Vec3 p = transform_point(transform, corner);
			result = k == 0 ? AxisAlignedBox(p, p)
							: AxisAlignedBox(min(result.min, p), max(result.max, p));
		}
		return result;
	}

	MeshTriangles::MeshTriangles(Mesh &mesh)
	{
		if (!mesh.is_loaded())
		{
			mesh.load();
		}
		const VertexElement *position = find_position(mesh.get_elements());
		const auto &sub_meshes = mesh.get_sub_meshes();
		parts.resize(sub_meshes.size());
		if (position == nullptr)
		{
			return;
		}
		Bytes vertex_bytes;
		Bytes index_bytes;
		get_buffers(mesh, position->buffer, vertex_bytes, index_bytes);
		const auto &strides = mesh.get_strides();
		const std::uint32_t stride = position->buffer < strides.size() ? strides[position->buffer] : 0;
		positions = read_positions(*position, stride, mesh.get_vertex_count(), vertex_bytes);

		const std::uint32_t index_size = mesh.get_index_bytes();
		const std::size_t index_count = index_bytes.data != nullptr ? index_bytes.size / index_size : 0;
		for (std::size_t s = 0; s < sub_meshes.size(); ++s)
		{
			const std::size_t begin = std::min<std::size_t>(sub_meshes[s].offset, index_count);
			const std::size_t end =
				std::min<std::size_t>(static_cast<std::size_t>(sub_meshes[s].offset) + sub_meshes[s].count,
					index_count);
			Part &part = parts[s];
			part.first = static_cast<std::uint32_t>(triangles.size());
			bool empty = true;
			for (std::size_t i = begin; i + 3 <= end; i += 3)
			{
				const Triangle triangle{read_index(index_bytes, i, index_size),
					read_index(index_bytes, i + 1, index_size), read_index(index_bytes, i + 2, index_size)};
				if (std::any_of(triangle.begin(), triangle.end(),
						[&](std::uint32_t v) { return v >= positions.size(); }))
				{
					continue;
				}
				for (const std::uint32_t v : triangle)
				{
					grow(part.bounding_box, empty, positions[v]);
				}
				triangles.push_back(triangle);
			}
			part.count = static_cast<std::uint32_t>(triangles.size()) - part.first;
		}
	}

	float MeshTriangles::nearest_hit(const Ray &ray, Transform transform, float max_distance) const
	{
		float nearest = std::numeric_limits<float>::infinity();
		for (std::size_t i = 0; i < parts.size(); ++i)
		{
			float entry = 0.0f;
			if (parts[i].count == 0
				|| !intersect_ray_box(ray, transform_box(transform, parts[i].bounding_box),
					std::min(max_distance, nearest), entry))
			{
				continue;
			}
			nearest = std::min(nearest, nearest_hit_in_part(ray, transform, i, std::min(max_distance, nearest)));
		}
		return nearest;
	}

	float MeshTriangles::nearest_hit_in_part(const Ray &ray, Transform transform, std::size_t i,
		float max_distance) const
	{
		float nearest = std::numeric_limits<float>::infinity();
		float limit = max_distance;
		const Part &part = parts[i];
		for (std::uint32_t k = part.first; k < part.first + part.count; ++k)
		{
			const Triangle &triangle = triangles[k];
			float distance = 0.0f;
			if (intersect_ray_triangle(ray, transform_point(transform, positions[triangle[0]]),
					transform_point(transform, positions[triangle[1]]),
					transform_point(transform, positions[triangle[2]]), limit, distance))
			{
				nearest = distance;
				limit = distance;
			}
		}
		return nearest;
	}

	std::size_t MeshTriangles::get_memory_size() const
	{
		return positions.capacity() * sizeof(Vec3) + triangles.capacity() * sizeof(Triangle)
			+ parts.capacity() * sizeof(Part);
	}
}
