/*
 * Copies a mesh's triangles to the CPU and finds where a ray first hits them. The constructor
 * fetches the raw vertex and index bytes, decodes positions, collects the sound triangles of each
 * sub-mesh and then builds a box tree over them, reordering them within their own range.
 * `nearest_hit` walks those trees with an explicit stack, and `nearest_hit_in_part` scans one
 * range without them. Both carry a shrinking limit, so that a hit rules out whatever lies farther
 * away.
 */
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

namespace loamwick
{
	namespace
	{
		/// The bytes of one of a mesh's buffers, wherever they live.
		struct Bytes
		{
			// Points either into the mesh's own buffer or into `copy`. A copied Bytes would still
			// point at the source's vector, which is why these are filled and passed by reference.
			const std::uint8_t *data = nullptr;
			std::size_t size = 0;
			/// Holds what was read back from a buffer object.
			std::vector<std::uint8_t> copy;
		};

		/// Through GL_ARRAY_BUFFER, which is bound back to what the binding record names, so
		/// that the record stays true and no bound mesh loses its arrays.
		void read_back(const HardwareBuffer *buffer, Bytes &bytes)
		{
			// Without a buffer `data` stays null, which the readers treat as no vertices or no
			// indices.
			if (buffer == nullptr)
			{
				return;
			}
			gl::glBindBuffer(GL_ARRAY_BUFFER, buffer->get_id());
			// Stays 0 if the query writes nothing, so the copy is then empty and nothing is read
			// back.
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

		// Borrows the memory without copying it: the pointer is good only while the mesh keeps
		// this buffer, which is long enough for the constructor to decode it.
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

		// Tries client memory first, then buffer objects. A failed cast leaves both outputs
		// untouched, so the second attempt starts clean; a mesh of neither kind throws.
		void get_buffers(const Mesh &mesh, std::uint32_t vertex_buffer, Bytes &vertices,
			Bytes &indices, SourceLocation where = SourceLocation::current())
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

		// Decodes the position of each vertex that lies wholly inside the buffer. The result may
		// be shorter than `vertex_count`, and the constructor then drops triangles that refer to
		// the missing vertices.
		std::vector<Vec3> read_positions(const VertexElement &element, std::uint32_t stride,
			std::uint32_t vertex_count, const Bytes &bytes)
		{
			const std::size_t size = static_cast<std::size_t>(std::max(element.size, 0));
			const std::size_t first = element.offset;
			// Also keeps the unsigned subtraction below from wrapping around.
			if (bytes.data == nullptr || size == 0 || bytes.size < first + size)
			{
				return {};
			}
			// The last vertex needs only its position, not a full stride. With 100 bytes, offset
			// 0, size 12 and stride 32 this gives 88 / 32 + 1 = 3: the third ends at byte 76, a
			// fourth would end at 108. A stride of 0 would divide by zero and reads the same place
			// for every vertex.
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

		// Copies the bytes rather than casting the pointer, so the data needs no particular
		// alignment. The caller must keep i below the index count, as nothing is checked here.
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

		// The first point replaces the box instead of extending it; otherwise the default box
		// would be included in the result.
		void grow(AxisAlignedBox &box, bool &empty, const Vec3 &p)
		{
			box = empty ? AxisAlignedBox(p, p) : AxisAlignedBox(min(box.min, p), max(box.max, p));
			empty = false;
		}

		// Compares exactly: a transform that is off by a rounding error merely takes the slower
		// path in `nearest_hit`.
		bool is_identity(MeshTriangles::Transform transform)
		{
			static constexpr float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
			return std::equal(transform.begin(), transform.end(), identity);
		}

		/// Deep enough for any tree of median splits over 32-bit triangle counts.
		constexpr std::size_t max_depth = 64;
	}

	Vec3 transform_point(MeshTriangles::Transform transform, const Vec3 &p)
	{
		Vec3 result;
		for (int r = 0; r < 3; ++r)
		{
			// Row r starts at element 4r and ends with the translation: for r = 1 these are
			// elements 4 to 7, with the y offset in 7.
			const float *row = &transform[static_cast<std::size_t>(r) * 4];
			result[r] = row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3];
		}
		return result;
	}

	AxisAlignedBox transform_box(MeshTriangles::Transform transform, const AxisAlignedBox &box)
	{
		AxisAlignedBox result;
		// The bits of k choose min or max per axis, so 0 to 7 visit all corners. Two opposite
		// corners would not do, since under a rotation any of the eight can become the outermost.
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
		// Has to come first: the format, strides and sub-meshes read below are filled in by
		// loading.
		if (!mesh.is_loaded())
		{
			mesh.load();
		}
		const VertexElement *position = find_position(mesh.get_elements());
		const auto &sub_meshes = mesh.get_sub_meshes();
		// Sized before the early return, so that part i exists for every sub-mesh even without
		// positions. Such parts have a count of 0 and no node behind their root, so the count must
		// be checked before the root is used.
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
		// The division drops an incomplete index at the end of the buffer.
		const std::size_t index_count = index_bytes.data != nullptr ? index_bytes.size / index_size : 0;
		for (std::size_t s = 0; s < sub_meshes.size(); ++s)
		{
			// Offset and count are in indices, and the sum is widened so that it can't wrap at 32
			// bits. With 10 indices in the buffer, offset 6 and count 6 give the range 6 to 10:
			// one triangle from 6, 7 and 8, while index 9 is left over.
			const std::size_t begin = std::min<std::size_t>(sub_meshes[s].offset, index_count);
			const std::size_t end =
				std::min<std::size_t>(static_cast<std::size_t>(sub_meshes[s].offset) + sub_meshes[s].count,
					index_count);
			Part &part = parts[s];
			part.first = static_cast<std::uint32_t>(triangles.size());
			for (std::size_t i = begin; i + 3 <= end; i += 3)
			{
				const Triangle triangle{read_index(index_bytes, i, index_size),
					read_index(index_bytes, i + 1, index_size), read_index(index_bytes, i + 2, index_size)};
				if (std::none_of(triangle.begin(), triangle.end(),
						[&](std::uint32_t v) { return v >= positions.size(); }))
				{
					triangles.push_back(triangle);
				}
			}
			part.count = static_cast<std::uint32_t>(triangles.size()) - part.first;
			// Runs after the part's triangles are complete, because it reorders them. Later parts
			// append behind this range and leave it alone. An empty part still gets a leaf, so the
			// root's box can be read.
			part.root = build(part.first, part.count);
			part.bounding_box = nodes[part.root].box;
		}
	}

	AxisAlignedBox MeshTriangles::box_of(std::uint32_t first, std::uint32_t count) const
	{
		AxisAlignedBox box;
		bool empty = true;
		for (std::uint32_t k = first; k < first + count; ++k)
		{
			for (const std::uint32_t v : triangles[k])
			{
				grow(box, empty, positions[v]);
			}
		}
		return box;
	}

	std::uint32_t MeshTriangles::build(std::uint32_t first, std::uint32_t count)
	{
		// Kept as an index, not a reference: the recursive calls append to `nodes` and may move
		// its storage.
		const auto index = static_cast<std::uint32_t>(nodes.size());
		// Starts as a leaf; a node that is split has these fields overwritten once both children
		// exist.
		nodes.push_back({box_of(first, count), first, count, true});
		if (count <= leaf_size)
		{
			return index;
		}
		// Halved at the median along the longest side of the box.
		const Vec3 extent = nodes[index].box.max - nodes[index].box.min;
		const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
		// NaN from damaged data would break the ordering that the partition relies on.
		const auto centre = [&](const Triangle &t) {
			// The sum orders triangles just as the true centre, a third of it, would.
			const float sum = positions[t[0]][axis] + positions[t[1]][axis] + positions[t[2]][axis];
			return std::isnan(sum) ? -std::numeric_limits<float>::infinity() : sum;
		};
		const auto begin = triangles.begin() + first;
		// Splitting by count rather than by position keeps both halves non-empty and the depth
		// logarithmic, even when all centres coincide: 20 triangles become 10 and 10, then four
		// leaves of 5.
		const std::uint32_t half = count / 2;
		std::nth_element(begin, begin + half, begin + count,
			[&](const Triangle &a, const Triangle &b) { return centre(a) < centre(b); });
		const std::uint32_t left = build(first, half);
		const std::uint32_t right = build(first + half, count - half);
		nodes[index].first = left;
		nodes[index].count = right;
		nodes[index].leaf = false;
		return index;
	}

	// Moves the triangle into the ray's space rather than the ray into the mesh's, so distances
	// stay comparable between differently scaled objects.
	bool MeshTriangles::hit_triangle(const Ray &ray, Transform transform, std::uint32_t k,
		float limit, float &distance) const
	{
		const Triangle &triangle = triangles[k];
		return intersect_ray_triangle(ray, transform_point(transform, positions[triangle[0]]),
			transform_point(transform, positions[triangle[1]]),
			transform_point(transform, positions[triangle[2]]), limit, distance);
	}

	float MeshTriangles::nearest_hit(const Ray &ray, Transform transform, float max_distance) const
	{
		const bool identity = is_identity(transform);
		// An identity transform spares the eight corner transforms per box.
		const auto meets = [&](const Node &node, float limit, float &entry) {
			return intersect_ray_box(ray, identity ? node.box : transform_box(transform, node.box),
				limit, entry);
		};
		// Kept apart from `limit`, so that a miss returns infinity and not `max_distance`. Both
		// carry over from part to part, letting a hit in one prune the next.
		float nearest = std::numeric_limits<float>::infinity();
		float limit = max_distance;
		struct Pending
		{
			std::uint32_t node;
			float entry;
		};
		// Each level leaves at most the farther child behind.
		Pending stack[max_depth * 2];
		for (const Part &part : parts)
		{
			float entry = 0.0f;
			if (part.count == 0 || !meets(nodes[part.root], limit, entry))
			{
				continue;
			}
			std::size_t top = 0;
			stack[top++] = {part.root, entry};
			while (top != 0)
			{
				const Pending pending = stack[--top];
				// A hit found since it was put aside may lie before it.
				if (pending.entry > limit)
				{
					continue;
				}
				const Node &node = nodes[pending.node];
				if (node.leaf)
				{
					for (std::uint32_t k = node.first; k < node.first + node.count; ++k)
					{
						float distance = 0.0f;
						if (hit_triangle(ray, transform, k, limit, distance))
						{
							nearest = distance;
							limit = distance;
						}
					}
					continue;
				}
				// In an inner node `first` and `count` are the indices of the two children. With
				// entries 4.0 and 2.5 the second child is pushed last and visited first; if it
				// yields a hit at 3.0, the first is discarded when popped.
				Pending children[2] = {{node.first, 0.0f}, {node.count, 0.0f}};
				const bool met[2] = {meets(nodes[node.first], limit, children[0].entry),
					meets(nodes[node.count], limit, children[1].entry)};
				// The nearer child goes on top.
				const int nearer = met[0] && met[1] ? (children[1].entry < children[0].entry ? 1 : 0)
					: (met[0] ? 0 : 1);
				// When neither child is met, `nearer` is 1 and both checks fail, so nothing is
				// pushed.
				if (met[1 - nearer])
				{
					stack[top++] = children[1 - nearer];
				}
				if (met[nearer])
				{
					stack[top++] = children[nearer];
				}
			}
		}
		return nearest;
	}

	// Needs i below the number of parts. The scan stays correct after `build`, which reorders
	// triangles only inside the part's range.
	float MeshTriangles::nearest_hit_in_part(const Ray &ray, Transform transform, std::size_t i,
		float max_distance) const
	{
		float nearest = std::numeric_limits<float>::infinity();
		float limit = max_distance;
		const Part &part = parts[i];
		for (std::uint32_t k = part.first; k < part.first + part.count; ++k)
		{
			float distance = 0.0f;
			if (hit_triangle(ray, transform, k, limit, distance))
			{
				nearest = distance;
				limit = distance;
			}
		}
		return nearest;
	}

	std::size_t MeshTriangles::get_memory_size() const
	{
		// Counts capacity, since that is what the vectors have allocated, and leaves out the
		// object itself.
		return positions.capacity() * sizeof(Vec3) + triangles.capacity() * sizeof(Triangle)
			+ parts.capacity() * sizeof(Part) + nodes.capacity() * sizeof(Node);
	}
}
