#pragma once

#include "loamwick/core/vec3.hpp"
#include "loamwick/core/vec4.hpp"
#include "loamwick/mesh/hardware_buffer.hpp"
#include "loamwick/mesh/memory_buffer.hpp"
#include "loamwick/mesh/mesh.hpp"
#include "loamwick/mesh/vertex_element.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace loamwick
{
	class AbstractImage;
	class QualitySettings;
	class ResourceContext;
	class Scene;

	/// Builds a landscape from a height map of luminance (height) and alpha bytes: a height and
	/// a smooth normal per pixel, cut into square patches that share their border pixels, one
	/// scene object per patch. All patches share one index buffer and one buffer of texture
	/// coordinates or grid positions.
	class TerrainBuilder
	{
	public:
		/// Which meshes a terrain is built as.
		enum class BuildType
		{
			/// Client-memory meshes with complete vertices.
			memory,
			/// Buffer-object meshes with complete vertices.
			fixed_function,
			/// Buffer-object meshes with packed data for the terrain shader.
			shader
		};

		/// Rows 0 to 2 of a row-major 4 × 4 matrix.
		using Transform = std::array<float, 12>;

		/// One patch, ready to be added to the scene.
		struct Patch
		{
			/// The patch's mesh.
			MeshSharedPtr mesh;
			/// Where the patch lies.
			Transform transform{};
			/// Patch offset, height scale and texture scale, for the terrain shader only.
			Vec4 colour{1.0f, 1.0f, 1.0f, 1.0f};
			/// Whether the colour is sent while drawing.
			bool use_colour = false;
		};

		/// What every patch of one build shares.
		struct SharedData
		{
			/// The kind of meshes.
			BuildType type = BuildType::memory;
			/// Cells of a patch along each axis.
			std::uint32_t patch_size = 0;
			/// How often the texture repeats over a patch.
			float texture_repeat = 1.0f;
			/// Whole patches along x.
			std::uint32_t patch_count_x = 0;
			/// Whole patches along y.
			std::uint32_t patch_count_y = 0;
			/// The indices of one patch.
			MemoryBufferSharedPtr index_buffer;
			/// Texture coordinates or grid positions of one patch.
			MemoryBufferSharedPtr vertices;
			/// The two above as buffer objects, in the buffer-object builds.
			HardwareBufferSharedPtr hardware_index_buffer;
			/// The vertices above as a buffer object.
			HardwareBufferSharedPtr hardware_vertices;
		};

		/// The largest patch whose vertices 16-bit indices can still address.
		static constexpr std::uint32_t max_patch_size = 254;

		/// The image must hold two bytes per pixel (luminance and alpha); rows may be padded.
		TerrainBuilder(std::shared_ptr<AbstractImage> image, float height_scale);

		/// The whole of a world load from a height map: the image, a cleared scene with the patches of
		/// the scene's build, the sun and the update.
		static void load_height_map(Scene &scene, const std::wstring &name);

		/// Adds one visible object per patch to the cleared scene, in the build its quality
		/// settings choose.
		void build(std::uint32_t patch_size, float texture_repeat, Scene &scene);

		/// The build the quality settings and the driver allow: shader, buffer objects or client
		/// memory.
		static BuildType choose_build(const QualitySettings &settings);
		/// The shared buffers; the buffer-object builds upload them (and need a context).
		SharedData prepare(BuildType type, std::uint32_t patch_size, float texture_repeat) const;
		/// The mesh of patch (px, py) owned by the context, with its transform and colour.
		Patch create_patch(const SharedData &shared, std::uint32_t px, std::uint32_t py,
			ResourceContext *owner) const;

		/// (n − 1)² × 6 unsigned 16-bit indices of an n × n vertex grid, two triangles per cell.
		static MemoryBufferSharedPtr create_index_buffer(std::uint32_t n);
		/// The vertex format of a build.
		static const VertexElements &get_format(BuildType type);

		/// (width − 1) / patch size, the whole patches along x.
		std::uint32_t get_patch_count_x(std::uint32_t patch_size) const;
		/// (height − 1) / patch size, the whole patches along y.
		std::uint32_t get_patch_count_y(std::uint32_t patch_size) const;

		/// The image's width in pixels.
		std::uint32_t get_width() const { return width; }
		/// The image's height in pixels.
		std::uint32_t get_height() const { return height; }
		/// World units per step of the height map's luminance.
		float get_height_scale() const { return height_scale; }
		/// Per pixel (h, (n.x + 1) / 2, (n.y + 1) / 2, a), row by row.
		const std::vector<Vec4> &get_vertex_data() const { return vertex_data; }
		/// The unit normal per pixel, row by row.
		const std::vector<Vec3> &get_normals() const { return normals; }
		/// The vertex data of pixel (x, y).
		const Vec4 &get_vertex_data(std::uint32_t x, std::uint32_t y) const
		{
			return vertex_data[static_cast<std::size_t>(y) * width + x];
		}
		/// The unit normal of pixel (x, y).
		const Vec3 &get_normal(std::uint32_t x, std::uint32_t y) const
		{
			return normals[static_cast<std::size_t>(y) * width + x];
		}
		/// h × height scale.
		float get_scaled_height(std::uint32_t x, std::uint32_t y) const
		{
			return get_vertex_data(x, y).x * height_scale;
		}

	private:
		/// 1 to `max_patch_size`.
		static void check_patch_size(std::uint32_t patch_size);
		void check_image() const;
		void compute_vertex_data();
		void compute_normals();
		/// The patch's own vertex data, in buffer 0 (complete vertices) or 1 (shader build).
		MemoryBufferSharedPtr fill_patch_vertices(const SharedData &shared, std::uint32_t px,
			std::uint32_t py, AxisAlignedBox &box) const;

		std::shared_ptr<AbstractImage> image;
		float height_scale;
		std::uint32_t width = 0;
		std::uint32_t height = 0;
		std::vector<Vec4> vertex_data;
		std::vector<Vec3> normals;
	};
}
