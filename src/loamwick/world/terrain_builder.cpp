/*
 * Turns a two-byte-per-pixel height map into scene objects in two stages. Construction checks the
 * image, decodes it and derives normals, filling two per-pixel arrays that the patch code later
 * just reads. build() then picks a mesh kind from the quality settings, lets prepare() make what
 * the patches have in common, and has create_patch() produce one mesh per grid position. In the
 * shader build, vertices are patch-local and the transform moves them into place; in the other two
 * builds, positions are already in terrain coordinates and the transform stays the identity.
 */
#include "loamwick/world/terrain_builder.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/abstract_image.hpp"
#include "loamwick/image/image_loader.hpp"
#include "loamwick/mesh/hardware_mesh.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"
#include "loamwick/mesh/vertex_tool.hpp"
#include "loamwick/resource/quality_settings.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/scene/light.hpp"
#include "loamwick/scene/scene.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace loamwick
{
	namespace
	{
		using S = VertexElementSemanticType;
		using T = VertexElementType;

		constexpr float inverse_255 = 0.003921569f;
		// The horizontal length of (10, -10) is sqrt(200) = 14.142136, the same as z, which gives
		// the 45 degrees.
		constexpr Vec4 landscape_sun{10.0f, -10.0f, 14.142136f, 0.0f};

		TerrainBuilder::Transform identity_transform()
		{
			return {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
		}

		// The box is inside out, so the first grow() replaces both corners with its point and no
		// special case for an empty box is needed.
		AxisAlignedBox empty_box()
		{
			constexpr float big = std::numeric_limits<float>::max();
			return {{big, big, big}, {-big, -big, -big}};
		}

		void grow(AxisAlignedBox &box, const Vec3 &p)
		{
			box.min = min(box.min, p);
			box.max = max(box.max, p);
		}
	}

	TerrainBuilder::TerrainBuilder(std::shared_ptr<AbstractImage> image, float height_scale)
		: image(std::move(image)), height_scale(height_scale)
	{
		// The order matters: the decoding loop relies on the checked format and size, and the
		// normals are computed from the decoded heights. The member is read through `this->image`
		// because the parameter of the same name has been moved from.
		check_image();
		width = this->image->get_width();
		height = this->image->get_height();
		compute_vertex_data();
		compute_normals();
	}

	void TerrainBuilder::load_height_map(Scene &scene, const std::wstring &name)
	{
		const auto image = ImageLoader::get().load(name, TextureFormatType::la8,
			scene.get_resources().get_file_system());
		// Loading and decoding come before scene.clear(), so an image that is refused with an
		// exception leaves the old scene as it was.
		TerrainBuilder builder(image, 32.0f);
		scene.clear();
		builder.build(64, 4.0f, scene);
		scene.add_sun();
		// Lower than a map's sun (45 degrees instead of 63) and from the left of the orbit
		// camera's first view, so that slopes facing it and slopes facing away differ.
		scene.get_sun()->set_position(landscape_sun);
		scene.update();
	}

	void TerrainBuilder::build(std::uint32_t patch_size, float texture_repeat, Scene &scene)
	{
		ResourceContext &resources = scene.get_resources();
		// This has to come first, since the patch counts divide by the patch size.
		check_patch_size(patch_size);
		if (get_patch_count_x(patch_size) == 0 || get_patch_count_y(patch_size) == 0)
		{
			// An image too small for one patch is logged, not thrown. A patch of 64 cells needs 65
			// pixels along each axis, hence the + 1.
			log_info(LogCategoryType::map,
				format_message(L"Height map of <%1%, %2%> pixels holds no patch of %3% pixels.", width,
					height, patch_size + 1));
			return;
		}
		const SharedData shared =
			prepare(choose_build(resources.get_quality_settings()), patch_size, texture_repeat);
		for (std::uint32_t py = 0; py < shared.patch_count_y; ++py)
		{
			for (std::uint32_t px = 0; px < shared.patch_count_x; ++px)
			{
				const Patch patch = create_patch(shared, px, py, &resources);
				const auto object = scene.add_object(patch.mesh, patch.transform, {L"terrain"});
				// The colour is a parameter carrier for the shader build; create_patch() leaves
				// use_colour false in the other builds.
				if (patch.use_colour)
				{
					object->set_colour(patch.colour);
					object->set_use_colour(true);
				}
				object->set_visible(true);
			}
		}
	}

	void TerrainBuilder::check_image() const
	{
		if (image->is_compressed() || image->get_format() != GL_LUMINANCE_ALPHA
			|| image->get_type() != GL_UNSIGNED_BYTE)
		{
			throw invalid_parameter(
				format_message(L"Can`t build terrain from an image of format %1% and type %2%, "
							   L"because a height map holds one luminance and one alpha byte per "
							   L"pixel.",
					image->get_format(), image->get_type()));
		}
		// One factor is widened first, so the product of two 32-bit sizes can't wrap and let a
		// short buffer pass.
		const std::uint64_t pixels =
			static_cast<std::uint64_t>(image->get_width()) * image->get_height();
		// More bytes than needed are accepted, because padded rows make the image larger than 2
		// bytes per pixel.
		if (image->get_size(0) < 2 * pixels)
		{
			throw invalid_parameter(format_message(L"Can`t build terrain from %1% bytes of image "
												   L"data for <%2%, %3%> pixels.",
										image->get_size(0), image->get_width(), image->get_height()));
		}
	}

	void TerrainBuilder::compute_vertex_data()
	{
		// Fills x (height) and w (alpha), scaling bytes 0 to 255 to about 0 to 1;
		// compute_normals() adds y and z later. The early return for an empty image also keeps the
		// division by `height` below from dividing by zero.
		vertex_data.assign(static_cast<std::size_t>(width) * height, Vec4());
		if (vertex_data.empty())
		{
			return;
		}
		// Rows are addressed by the image's own row size: readers pad rows (to 4 bytes for
		// plain DDS data), and an odd width would otherwise shear the landscape.
		const std::size_t row_size = image->get_size(0) / height;
		const auto *pixels = static_cast<const std::uint8_t *>(image->get_data(0));
		for (std::uint32_t y = 0; y < height; ++y)
		{
			const std::uint8_t *row = pixels + y * row_size;
			for (std::uint32_t x = 0; x < width; ++x)
			{
				auto &v = vertex_data[static_cast<std::size_t>(y) * width + x];
				v.x = row[2 * x] * inverse_255;
				v.w = row[2 * x + 1] * inverse_255;
			}
		}
	}

	void TerrainBuilder::compute_normals()
	{
		normals.assign(vertex_data.size(), Vec3());
		if (width < 2 || height < 2)
		{
			// No cell: every triangle around a pixel lies outside the grid.
			for (std::size_t i = 0; i < vertex_data.size(); ++i)
			{
				// 0.5 encodes a component of 0, so both together describe a normal that points
				// straight up.
				vertex_data[i].y = 0.5f;
				vertex_data[i].z = 0.5f;
			}
			return;
		}
		const std::uint32_t cells_x = width - 1;
		const std::uint32_t cells_y = height - 1;
		// Two face normals per cell: (P00, P10, P01) and (P10, P11, P01).
		std::vector<std::array<Vec3, 2>> faces(static_cast<std::size_t>(cells_x) * cells_y);
		for (std::uint32_t y = 0; y < cells_y; ++y)
		{
			for (std::uint32_t x = 0; x < cells_x; ++x)
			{
				const float h00 = get_scaled_height(x, y);
				const float h10 = get_scaled_height(x + 1, y);
				const float h01 = get_scaled_height(x, y + 1);
				const float h11 = get_scaled_height(x + 1, y + 1);
				auto &face = faces[static_cast<std::size_t>(y) * cells_x + x];
				// This is the cross product of the triangle's edges (1, 0, h10 - h00) and (0, 1,
				// h01 - h00), with pixels one unit apart. Its z is 1 before normalising, so face
				// normals point upwards. Heights h00 = 0, h10 = 1, h01 = 0 give (-1, 0, 1) /
				// sqrt(2), leaning away from the rise.
				face[0] = Vec3(h00 - h10, h00 - h01, 1.0f).normalized();
				face[1] = Vec3(h01 - h11, h10 - h11, 1.0f).normalized();
			}
		}
		// Coordinates are signed 64-bit so that the neighbour left of or above pixel 0 becomes -1
		// and is caught by the range test, where an unsigned value would wrap.
		auto face = [&](std::int64_t x, std::int64_t y, int triangle) {
			if (x < 0 || y < 0 || x >= cells_x || y >= cells_y)
			{
				return Vec3();
			}
			return faces[static_cast<std::size_t>(y) * cells_x + static_cast<std::size_t>(x)][triangle];
		};
		for (std::uint32_t y = 0; y < height; ++y)
		{
			for (std::uint32_t x = 0; x < width; ++x)
			{
				const std::int64_t cx = x;
				const std::int64_t cy = y;
				// These are the six triangles that touch the pixel. It is P11 of the upper left
				// cell, which belongs to triangle 1 alone, and P00 of its own cell, which belongs
				// to triangle 0 alone; in the other two cells it lies on the shared diagonal and
				// takes both. Image corner (0, 0) has just one triangle inside the grid.
				const Vec3 sum = face(cx - 1, cy - 1, 1) + face(cx, cy - 1, 0) + face(cx, cy - 1, 1)
					+ face(cx - 1, cy, 0) + face(cx - 1, cy, 1) + face(cx, cy, 0);
				const Vec3 n = sum.normalized();
				const std::size_t i = static_cast<std::size_t>(y) * width + x;
				normals[i] = n;
				// Maps -1..1 to 0..1 so the value fits an unsigned byte element; a flat spot
				// stores 0.5. The heights in x are left alone, and n.z needs no storage because it
				// is positive and follows from the unit length.
				vertex_data[i].y = (n.x + 1.0f) * 0.5f;
				vertex_data[i].z = (n.y + 1.0f) * 0.5f;
			}
		}
	}

	std::uint32_t TerrainBuilder::get_patch_count_x(std::uint32_t patch_size) const
	{
		// Neighbouring patches share a pixel column, so cells are counted, not pixels: with 64
		// cells, 129 pixels give 2 patches and 128 give 1. Pixels beyond the last whole patch are
		// not built. The test for 0 keeps width - 1 from wrapping.
		return width == 0 ? 0 : (width - 1) / patch_size;
	}

	std::uint32_t TerrainBuilder::get_patch_count_y(std::uint32_t patch_size) const
	{
		return height == 0 ? 0 : (height - 1) / patch_size;
	}

	TerrainBuilder::BuildType TerrainBuilder::choose_build(const QualitySettings &settings)
	{
		// Tested first because both remaining builds upload buffer objects, whatever the shader
		// settings say.
		if (!settings.is_extension_allowed(OpenglExtensionType::arb_vertex_buffer_object))
		{
			return BuildType::memory;
		}
		if (settings.get_material_quality() > MaterialQualityType::low && settings.get_use_shaders())
		{
			return BuildType::shader;
		}
		return BuildType::fixed_function;
	}

	const VertexElements &TerrainBuilder::get_format(BuildType type)
	{
		// The last number of each element is the buffer it lives in. Here buffer 0 is the patch's
		// own and buffer 1 is shared; the packed format below has it the other way round. Code
		// that lists buffers must follow this order.
		static const VertexElements complete = [] {
			VertexElements elements{{S::position, T::float3, 0}, {S::normal, T::short4, 0},
				{S::color, T::ubyte4, 0}, {S::texture_coordinate_0, T::float2, 1},
				{S::texture_coordinate_1, T::float2, 1}};
			VertexElementUtil::prepare(elements);
			return elements;
		}();
		static const VertexElements packed = [] {
			VertexElements elements{{S::position, T::short2, 0}, {S::terrain, T::ubyte4, 1}};
			VertexElementUtil::prepare(elements);
			return elements;
		}();
		return type == BuildType::shader ? packed : complete;
	}

	MemoryBufferSharedPtr TerrainBuilder::create_index_buffer(std::uint32_t n)
	{
		// The test for n < 2 keeps n - 1 from wrapping at 0; such a grid gets an empty buffer, and
		// the loops don't run.
		const std::size_t cells = n < 2 ? 0 : static_cast<std::size_t>(n - 1) * (n - 1);
		auto buffer = std::make_shared<MemoryBuffer>(cells * 6 * sizeof(std::uint16_t));
		auto *out = buffer->get_data();
		for (std::uint32_t r = 0; r + 1 < n; ++r)
		{
			for (std::uint32_t c = 0; c + 1 < n; ++c)
			{
				// For n = 3 the first cell gives 0, 1, 3 and 1, 4, 3. The diagonal runs from P10
				// to P01 as in compute_normals(), so the drawn triangles are those the normals
				// were made from. At the largest patch size n is 255 and the last index 65024,
				// which fits 16 bits.
				const std::uint32_t d = r * n + c;
				const std::uint16_t indices[6] = {static_cast<std::uint16_t>(d),
					static_cast<std::uint16_t>(d + 1), static_cast<std::uint16_t>(d + n),
					static_cast<std::uint16_t>(d + 1), static_cast<std::uint16_t>(d + n + 1),
					static_cast<std::uint16_t>(d + n)};
				std::memcpy(out, indices, sizeof(indices));
				out += sizeof(indices);
			}
		}
		return buffer;
	}

	void TerrainBuilder::check_patch_size(std::uint32_t patch_size)
	{
		if (patch_size == 0 || patch_size > max_patch_size)
		{
			throw invalid_parameter(format_message(L"Can`t build terrain patches of size %1%, only "
												   L"of 1 to %2%.",
										patch_size, max_patch_size));
		}
	}

	TerrainBuilder::SharedData TerrainBuilder::prepare(BuildType type, std::uint32_t patch_size,
		float texture_repeat) const
	{
		// Repeated here because prepare() is public and can be called without build().
		check_patch_size(patch_size);
		SharedData shared;
		shared.type = type;
		shared.patch_size = patch_size;
		shared.texture_repeat = texture_repeat;
		shared.patch_count_x = get_patch_count_x(patch_size);
		shared.patch_count_y = get_patch_count_y(patch_size);
		const std::uint32_t n = patch_size + 1;
		shared.index_buffer = create_index_buffer(n);

		VertexTool tool(get_format(type), n * n);
		// Of the tool's buffers, just the one common to all patches is kept; the loop below fills
		// it through the tool. The per-patch buffer is made in fill_patch_vertices().
		shared.vertices = tool.get_buffers()[type == BuildType::shader ? 0 : 1];
		// With 64 cells and a repeat of 4 the step is 0.0625, so coordinates run from 0 to 4 and
		// start at 0 again in the next patch. A whole repeat count therefore lets a repeating
		// texture continue across the border.
		const float step = texture_repeat / static_cast<float>(n - 1);
		for (std::uint32_t r = 0; r < n; ++r)
		{
			for (std::uint32_t c = 0; c < n; ++c)
			{
				const std::uint32_t v = r * n + c;
				if (type == BuildType::shader)
				{
					tool.set_value(S::position, v, {static_cast<float>(c), static_cast<float>(r), 0.0f, 1.0f});
					continue;
				}
				const Vec4 uv(static_cast<float>(c) * step, static_cast<float>(r) * step, 0.0f, 1.0f);
				tool.set_value(S::texture_coordinate_0, v, uv);
				tool.set_value(S::texture_coordinate_1, v, uv);
			}
		}
		// The memory build makes no GL calls here and leaves both hardware pointers empty. The
		// upload must follow the loops, which write the contents.
		if (type != BuildType::memory)
		{
			shared.hardware_index_buffer =
				HardwareBuffer::upload(GL_ELEMENT_ARRAY_BUFFER, *shared.index_buffer);
			shared.hardware_vertices = HardwareBuffer::upload(GL_ARRAY_BUFFER, *shared.vertices);
		}
		return shared;
	}

	MemoryBufferSharedPtr TerrainBuilder::fill_patch_vertices(const SharedData &shared,
		std::uint32_t px, std::uint32_t py, AxisAlignedBox &box) const
	{
		const std::uint32_t s = shared.patch_size;
		const std::uint32_t n = s + 1;
		const bool packed = shared.type == BuildType::shader;
		const auto &format = get_format(shared.type);
		auto own = std::make_shared<MemoryBuffer>(
			static_cast<std::size_t>(n) * n * get_strides(format)[packed ? 1 : 0]);
		// The list order has to match the buffer numbers in get_format().
		const std::vector<MemoryBufferSharedPtr> buffers =
			packed ? std::vector{shared.vertices, own} : std::vector{own, shared.vertices};
		VertexTool tool(format, buffers, n * n);

		box = empty_box();
		for (std::uint32_t r = 0; r < n; ++r)
		{
			for (std::uint32_t c = 0; c < n; ++c)
			{
				// Column s of one patch and column 0 of the next are the same pixel: with s = 64,
				// both patch 0 at c = 64 and patch 1 at c = 0 read x = 64. Equal heights and
				// normals there leave no crack or lighting seam. px and py must lie below the
				// patch counts, or the reads leave the arrays.
				const std::uint32_t x = px * s + c;
				const std::uint32_t y = py * s + r;
				const std::uint32_t v = r * n + c;
				const float z = get_scaled_height(x, y);
				if (packed)
				{
					tool.set_value(S::terrain, v, get_vertex_data(x, y));
					// The box uses the same space as the vertices: patch-local here, terrain
					// coordinates below. Its z is already scaled, although the packed vertex holds
					// the unscaled height.
					grow(box, {static_cast<float>(c), static_cast<float>(r), z});
					continue;
				}
				const Vec3 position(static_cast<float>(x), static_cast<float>(y), z);
				const Vec3 &normal = get_normal(x, y);
				tool.set_value(S::position, v, Vec4(position, 1.0f));
				tool.set_value(S::normal, v, Vec4(normal, 0.0f));
				// White leaves red, green and blue neutral, and the image's alpha byte travels in
				// the vertex alpha.
				tool.set_value(S::color, v, {1.0f, 1.0f, 1.0f, get_vertex_data(x, y).w});
				grow(box, position);
			}
		}
		return own;
	}

	TerrainBuilder::Patch TerrainBuilder::create_patch(const SharedData &shared, std::uint32_t px,
		std::uint32_t py, ResourceContext *owner) const
	{
		const std::uint32_t s = shared.patch_size;
		const std::uint32_t n = s + 1;
		AxisAlignedBox box;
		const auto own = fill_patch_vertices(shared, px, py, box);
		const bool packed = shared.type == BuildType::shader;
		const std::vector<MemoryBufferSharedPtr> buffers =
			packed ? std::vector{shared.vertices, own} : std::vector{own, shared.vertices};
		const VertexTool tool(get_format(shared.type), buffers, n * n);
		// One sub-mesh covers the whole patch. For s = 64 that is 24576 indices over vertices 0 to
		// 4224.
		const SubMeshes sub_meshes{{box, L"terrain", 0, s * s * 6, 0, n * n - 1, false, {}}};

		Patch patch;
		patch.transform = identity_transform();
		if (shared.type == BuildType::memory)
		{
			auto mesh = std::make_shared<MemoryMesh>(L"terrain", owner);
			mesh->set_data(buffers, tool, n * n, shared.index_buffer, sub_meshes);
			patch.mesh = mesh;
			return patch;
		}
		auto own_hardware = HardwareBuffer::upload(GL_ARRAY_BUFFER, *own);
		const std::vector<HardwareBufferSharedPtr> hardware = packed
			? std::vector{shared.hardware_vertices, own_hardware}
			: std::vector{own_hardware, shared.hardware_vertices};
		auto mesh = std::make_shared<HardwareMesh>(L"terrain", owner);
		mesh->set_data(hardware, tool, n * n, shared.hardware_index_buffer, sub_meshes);
		patch.mesh = mesh;
		if (packed)
		{
			const float x = static_cast<float>(px * s);
			const float y = static_cast<float>(py * s);
			// Elements 3 and 7 are the x and y translation in the row-major layout. Patch (1, 0)
			// with s = 64 moves by 64 along x.
			patch.transform[3] = x;
			patch.transform[7] = y;
			// The shared vertices are the same in each patch, so the offset, height scale and
			// texture step per cell (4 / 64 = 0.0625) have to come with the object.
			patch.colour = {x, y, height_scale, shared.texture_repeat / static_cast<float>(s)};
			patch.use_colour = true;
		}
		return patch;
	}
}
