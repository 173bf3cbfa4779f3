#pragma once

#include "peer_scene.hpp"

#include "loamwick/core/mat4.hpp"
#include "loamwick/spatial/axis_aligned_box.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace loamwick
{
	class Texture;
}

namespace loamwick::peer
{
	class PeerWorldLoader;

	/// The limit of the driver: the world's triangles already in world coordinates, one vertex
	/// and one index buffer object per material, drawn with plain OpenGL calls and loamwick's own
	/// texture objects. With `visible_only`, each frame draws the triangles of the objects whose
	/// boxes the frustum does not reject, gathered into one draw per material; otherwise every
	/// triangle, in the same one draw per material. The sky box comes first either way.
	class RawGlScene final : public PeerScene
	{
	public:
		explicit RawGlScene(bool visible_only);
		~RawGlScene() override;
		RawGlScene(const RawGlScene &) = delete;
		RawGlScene &operator=(const RawGlScene &) = delete;

		/// The loader whose resources hold the textures.
		void attach_loader(PeerWorldLoader &world_loader) override { loader = &world_loader; }

		std::string get_engine_name() const override;
		bool uses_y_up_left_handed() const override { return false; }
		std::size_t add_mesh(const std::vector<PeerBuffer> &buffers) override;
		float add_node(std::size_t mesh, const float matrix[16], bool mergeable) override;
		void finish_nodes() override;
		void add_sun(const float direction[3], float ambient) override;
		/// Takes loamwick's texture of that name; the decoded image is not needed.
		void set_texture(std::size_t material, const std::string &name, const PeerImage &image,
			const PeerTextureState &filter) override;
		/// Takes loamwick's cube map of the sky box material; the faces are not needed.
		void add_sky_box(const std::vector<PeerImage> &faces) override;
		void set_camera(const float eye[3], const float target[3], const float up[3]) override;
		void set_projection(float fov, float aspect, float near, float far) override;
		void draw_frame(const std::function<void()> &before_swap) override;
		Visible count_visible() const override;


	private:
		struct Range
		{
			std::size_t material = 0;
			std::uint32_t first = 0;
			std::uint32_t count = 0;
		};
		struct Node
		{
			AxisAlignedBox box;
			/// Where its triangles lie in the materials' index buffers.
			std::vector<Range> ranges;
		};
		struct MaterialBatch
		{
			std::vector<float> vertices;
			std::vector<std::uint32_t> indices;
			std::vector<std::uint32_t> visible_indices;
			std::uint32_t vertex_buffer = 0;
			std::uint32_t index_buffer = 0;
			std::uint32_t visible_buffer = 0;
			std::uint32_t visible_count = 0;
			std::shared_ptr<Texture> texture;
			bool alpha_test = false;
		};

		void gather_visible();
		void draw_sky();
		void draw_batch(const MaterialBatch &batch, std::uint32_t buffer, std::uint32_t count);
		MaterialBatch &get_batch(std::size_t material);

		const bool visible_only;
		PeerWorldLoader *loader = nullptr;
		std::vector<std::vector<PeerBuffer>> meshes;
		std::vector<Node> nodes;
		std::vector<MaterialBatch> batches;
		Mat4 projection;
		Mat4 view;
		bool camera_moved = true;
		float sun[4] = {0, 0, 1, 0};
		float ambient = 0.2f;
		std::shared_ptr<Texture> sky;
		std::size_t visible_nodes = 0;
		std::size_t draw_calls = 0;
		std::size_t draw_calls_sky = 0;
		std::size_t triangles = 0;
		double visibility_milliseconds = 0.0;
	};
}
