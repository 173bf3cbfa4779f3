/*
 * Draws a world whose triangles were baked into world coordinates at load time, with one draw call
 * per material that has something to draw. Loading goes through add_mesh, then add_node, which
 * appends placed copies to the material batches, then finish_nodes, which moves them into OpenGL
 * buffers. Per frame, set_camera stores the view and draw_frame rebuilds the visible index lists
 * if needed, then draws sky and batches. The counters that count_visible reports are left behind
 * by the last draw_frame. The window and its OpenGL context live from constructor to destructor.
 */
#include "raw_gl_scene.hpp"

#include "bench_window.hpp"
#include "peer_world.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/image/texture.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/scene/frustum_from_matrix.hpp"

#include <SDL.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace loamwick::peer
{
	namespace
	{
		// Position (3), normal (3) and texture coordinates (2), interleaved. The order in add_node
		// and the byte offsets in draw_batch must change together with it.
		constexpr std::size_t floats_per_vertex = 8;
		/// Half the side of the sky cube, well inside the far plane.
		constexpr float sky_size = 500.0f;

		Vec3 transform_point(const Mat4 &m, const float p[3])
		{
			return m.transform_point({p[0], p[1], p[2]});
		}

		// Normalises again because the matrix may scale. A zero normal is returned as it is, which
		// avoids a division by zero.
		Vec3 transform_normal(const Mat4 &m, const float n[3])
		{
			const Vec3 v = m.transform_vector({n[0], n[1], n[2]});
			const float length = v.length();
			return length > 0.0f ? v * (1.0f / length) : v;
		}

		// With null data the storage is only reserved, to be filled later. The target is left
		// unbound, so no later call writes into this buffer by accident.
		std::uint32_t make_buffer(GLenum target, const void *data, std::size_t bytes, GLenum usage)
		{
			GLuint buffer = 0;
			glGenBuffers(1, &buffer);
			glBindBuffer(target, buffer);
			glBufferData(target, static_cast<GLsizeiptr>(bytes), data, usage);
			glBindBuffer(target, 0);
			return buffer;
		}
	}

	RawGlScene::RawGlScene(bool visible_only)
		: visible_only(visible_only)
	{
		// loamwick-bench's window: the same pixel format and no frame limiter.
		bench::open_window("loamwick-raw-gl");
	}

	RawGlScene::~RawGlScene()
	{
		sky.reset();
		for (MaterialBatch &batch : batches)
		{
			batch.texture.reset();
			const GLuint buffers[3] = {batch.vertex_buffer, batch.index_buffer, batch.visible_buffer};
			// Deleting needs the OpenGL context, so it comes before SDL_Quit. Names that are still
			// 0, as when finish_nodes never ran, are ignored by OpenGL.
			glDeleteBuffers(3, buffers);
		}
		SDL_Quit();
	}

	std::string RawGlScene::get_engine_name() const
	{
		return visible_only ? "raw-gl-visible" : "raw-gl-all";
	}

	std::size_t RawGlScene::add_mesh(const std::vector<PeerBuffer> &buffers)
	{
		meshes.push_back(buffers);
		return meshes.size() - 1;
	}

	// Materials may arrive in any order; gaps become empty batches, which are skipped when
	// drawing. Growing the vector moves the batches, so a reference from an earlier call must not
	// be kept across this one.
	RawGlScene::MaterialBatch &RawGlScene::get_batch(std::size_t material)
	{
		if (batches.size() <= material)
		{
			batches.resize(material + 1);
		}
		return batches[material];
	}

	float RawGlScene::add_node(std::size_t mesh, const float matrix[16], bool)
	{
		Mat4 transform;
		for (int r = 0; r < 4; ++r)
		{
			for (int c = 0; c < 4; ++c)
			{
				// The input is row by row with the translation in the last column: matrix[7]
				// becomes (1, 3), the shift in y.
				transform(r, c) = matrix[4 * r + c];
			}
		}
		Node node;
		// Starts inside out, so the first merged point sets both corners.
		node.box = AxisAlignedBox(Vec3{1, 1, 1} * std::numeric_limits<float>::max(),
			Vec3{1, 1, 1} * -std::numeric_limits<float>::max());
		for (const PeerBuffer &buffer : meshes.at(mesh))
		{
			MaterialBatch &batch = get_batch(buffer.material);
			// Mesh indices count from the mesh's own first vertex. If the batch already holds 240
			// floats, base is 30 and index 2 becomes 32. The sum needs 32 bits, since a batch can
			// outgrow the 16-bit indices of one mesh.
			const auto base = static_cast<std::uint32_t>(batch.vertices.size() / floats_per_vertex);
			for (const PeerVertex &v : buffer.vertices)
			{
				const Vec3 p = transform_point(transform, v.position);
				const Vec3 n = transform_normal(transform, v.normal);
				batch.vertices.insert(batch.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z, v.uv[0],
																v.uv[1]});
				node.box.merge(AxisAlignedBox(p, p));
			}
			// Taken before the indices are appended, so that first points at this node's own part.
			Range range{buffer.material, static_cast<std::uint32_t>(batch.indices.size()),
				static_cast<std::uint32_t>(buffer.indices.size())};
			for (const std::uint16_t index : buffer.indices)
			{
				batch.indices.push_back(base + index);
			}
			node.ranges.push_back(range);
		}
		nodes.push_back(std::move(node));
		// The triangles are placed by the very transform asked for.
		return 0.0f;
	}

	// Must follow the last add_node: the vertices are dropped here, and add_node derives its base
	// from their number. The indices stay in memory, because gather_visible copies from them and
	// draw_frame reads their count.
	void RawGlScene::finish_nodes()
	{
		for (MaterialBatch &batch : batches)
		{
			batch.vertex_buffer = make_buffer(GL_ARRAY_BUFFER, batch.vertices.data(),
				batch.vertices.size() * sizeof(float), GL_STATIC_DRAW);
			batch.index_buffer = make_buffer(GL_ELEMENT_ARRAY_BUFFER, batch.indices.data(),
				batch.indices.size() * sizeof(std::uint32_t), GL_STATIC_DRAW);
			// Sized for the whole batch, so that even with every node visible the upload in
			// gather_visible fits.
			batch.visible_buffer = make_buffer(GL_ELEMENT_ARRAY_BUFFER, nullptr,
				batch.indices.size() * sizeof(std::uint32_t), GL_STREAM_DRAW);
			batch.visible_indices.reserve(batch.indices.size());
			batch.vertices.clear();
			batch.vertices.shrink_to_fit();
		}
	}

	void RawGlScene::add_sun(const float direction[3], float ambient_level)
	{
		// OpenGL's directional light is given by the direction towards it.
		sun[0] = -direction[0];
		sun[1] = -direction[1];
		sun[2] = -direction[2];
		sun[3] = 0.0f;
		ambient = ambient_level;
	}

	void RawGlScene::set_texture(std::size_t material, const std::string &name, const PeerImage &,
		const PeerTextureState &filter)
	{
		// The loader must be attached before this call and before add_sky_box, as both fetch their
		// texture through it.
		MaterialBatch &batch = get_batch(material);
		batch.texture =
			loader->get_resources().get_texture_manager()->get_texture(utf8_to_wstring(name));
		batch.alpha_test = filter.alpha_test;
	}

	void RawGlScene::add_sky_box(const std::vector<PeerImage> &)
	{
		sky = loader->get_resources().get_texture_manager()->get_texture(
			loader->get_texture_name(L"sky box"));
	}

	// The rows of the view are the camera's axes, and it looks along its negative z. With the eye
	// at (0, 0, 10), the target at the origin and up (0, 1, 0), back is (0, 0, 1) and view(2, 3)
	// is -10, so the origin lands 10 units ahead. Up must not be parallel to the line of sight, or
	// the cross product gives no right axis.
	void RawGlScene::set_camera(const float eye[3], const float target[3], const float up[3])
	{
		const Vec3 e{eye[0], eye[1], eye[2]};
		const Vec3 back = (e - Vec3{target[0], target[1], target[2]}).normalized();
		const Vec3 right = Vec3{up[0], up[1], up[2]}.cross(back).normalized();
		const Vec3 true_up = back.cross(right);
		view = Mat4::identity();
		const Vec3 axes[3] = {right, true_up, back};
		for (int r = 0; r < 3; ++r)
		{
			view(r, 0) = axes[r].x;
			view(r, 1) = axes[r].y;
			view(r, 2) = axes[r].z;
			view(r, 3) = -axes[r].dot(e);
		}
		camera_moved = true;
	}

	// The field of view is vertical and in radians. Depth runs from -1 at near to 1 at far: for
	// near 1 and far 3 the third row holds -2 and -3, so z = -3 gives 3, divided by w = 3 is 1.
	void RawGlScene::set_projection(float fov, float aspect, float near, float far)
	{
		const float m = 1.0f / std::tan(fov / 2.0f);
		projection = Mat4::identity();
		projection(0, 0) = m / aspect;
		projection(1, 1) = m;
		projection(2, 2) = (near + far) / (near - far);
		projection(2, 3) = 2.0f * near * far / (near - far);
		projection(3, 2) = -1.0f;
		projection(3, 3) = 0.0f;
	}

	// Rejects whole nodes by their boxes; a node that straddles a plane is kept with all its
	// triangles. The surviving index ranges are joined per material, which keeps it at one draw
	// per batch.
	void RawGlScene::gather_visible()
	{
		const Frustum frustum = frustum_from_matrix(projection * view);
		for (MaterialBatch &batch : batches)
		{
			batch.visible_indices.clear();
		}
		visible_nodes = 0;
		for (const Node &node : nodes)
		{
			std::uint32_t cache = 0;
			std::uint16_t out_mask = 0;
			if (frustum.classify(node.box, frustum.get_plane_mask(), cache, out_mask) ==
				plane_outside)
			{
				continue;
			}
			++visible_nodes;
			for (const Range &range : node.ranges)
			{
				MaterialBatch &batch = batches[range.material];
				batch.visible_indices.insert(batch.visible_indices.end(),
					batch.indices.begin() + range.first,
					batch.indices.begin() + range.first + range.count);
			}
		}
		for (MaterialBatch &batch : batches)
		{
			batch.visible_count = static_cast<std::uint32_t>(batch.visible_indices.size());
			// The buffer keeps its old contents here, which draw_batch never reads because the
			// count is 0.
			if (batch.visible_count == 0)
			{
				continue;
			}
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batch.visible_buffer);
			glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0,
				static_cast<GLsizeiptr>(batch.visible_count * sizeof(std::uint32_t)),
				batch.visible_indices.data());
		}
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	}

	void RawGlScene::draw_sky()
	{
		if (!sky)
		{
			return;
		}
		// loamwick's sky box: a cube around the eye, looked up with the direction's y and z
		// swapped, drawn first without depth writes.
		glDisable(GL_LIGHTING);
		// The cube is seen from inside, so its faces must not depend on their winding.
		glDisable(GL_CULL_FACE);
		glDepthMask(GL_FALSE);
		glEnable(GL_TEXTURE_CUBE_MAP);
		sky->use();
		const Mat4 eye_to_world = view.affine_inverse();
		const Vec3 eye = eye_to_world.transform_point({0, 0, 0});
		// Bits 0, 1 and 2 of a corner number choose the positive side in x, y and z: corner 5 is
		// (500, -500, 500).
		static constexpr int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6},
			{0, 2, 6, 4}, {1, 5, 7, 3}};
		glBegin(GL_QUADS);
		for (const auto &face : faces)
		{
			for (const int corner : face)
			{
				const Vec3 d{(corner & 1) ? sky_size : -sky_size, (corner & 2) ? sky_size : -sky_size,
					(corner & 4) ? sky_size : -sky_size};
				glTexCoord3f(d.x, d.z, d.y);
				glVertex3f(eye.x + d.x, eye.y + d.y, eye.z + d.z);
			}
		}
		glEnd();
		triangles += 12;
		glDisable(GL_TEXTURE_CUBE_MAP);
		glDepthMask(GL_TRUE);
		glEnable(GL_CULL_FACE);
		glEnable(GL_LIGHTING);
		++draw_calls_sky;
	}

	void RawGlScene::draw_batch(const MaterialBatch &batch, std::uint32_t buffer,
		std::uint32_t count)
	{
		if (count == 0)
		{
			return;
		}
		if (batch.texture)
		{
			glEnable(GL_TEXTURE_2D);
			batch.texture->use();
		}
		else
		{
			glDisable(GL_TEXTURE_2D);
		}
		if (batch.alpha_test)
		{
			glEnable(GL_ALPHA_TEST);
			// With 8-bit alpha, 15 (0.059) is discarded and 16 (0.063) is drawn.
			glAlphaFunc(GL_GREATER, 0.06f);
		}
		const auto stride = static_cast<GLsizei>(floats_per_vertex * sizeof(float));
		// The pointer calls below record the buffer bound at that moment, and their pointer
		// arguments are byte offsets into it: 0, 12 and 24 of a 32-byte vertex.
		glBindBuffer(GL_ARRAY_BUFFER, batch.vertex_buffer);
		glVertexPointer(3, GL_FLOAT, stride, nullptr);
		glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void *>(3 * sizeof(float)));
		glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void *>(6 * sizeof(float)));
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
		glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, nullptr);
		// Turned off again so that the test does not carry over to the next batch.
		glDisable(GL_ALPHA_TEST);
		++draw_calls;
		triangles += count / 3;
	}

	void RawGlScene::draw_frame(const std::function<void()> &before_swap)
	{
		SDL_Event event;
		while (SDL_PollEvent(&event))
		{
		}
		// The visible lists depend on the camera, so they are kept until set_camera is called
		// again; a frame without a gather reports 0 ms.
		if (visible_only && camera_moved)
		{
			const auto start = std::chrono::steady_clock::now();
			gather_visible();
			visibility_milliseconds = std::chrono::duration<double, std::milli>(
				std::chrono::steady_clock::now() - start).count();
		}
		else
		{
			visibility_milliseconds = 0.0;
		}
		camera_moved = false;
		draw_calls = 0;
		draw_calls_sky = 0;
		triangles = 0;

		glViewport(0, 0, bench::window_width, bench::window_height);
		glClearColor(0, 0, 0, 0);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		glEnable(GL_DEPTH_TEST);
		glEnable(GL_CULL_FACE);
		glMatrixMode(GL_PROJECTION);
		glLoadTransposeMatrixf(projection.data());
		glMatrixMode(GL_MODELVIEW);
		glLoadTransposeMatrixf(view.data());
		draw_sky();

		glEnable(GL_LIGHTING);
		glEnable(GL_LIGHT0);
		const float white[4] = {1, 1, 1, 1};
		const float black[4] = {0, 0, 0, 1};
		const float scene_ambient[4] = {ambient, ambient, ambient, 1};
		glLightModelfv(GL_LIGHT_MODEL_AMBIENT, scene_ambient);
		// OpenGL transforms the light by the modelview matrix current at this call, so the view
		// must already be loaded for the sun to stay fixed in the world.
		glLightfv(GL_LIGHT0, GL_POSITION, sun);
		glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
		glLightfv(GL_LIGHT0, GL_SPECULAR, black);
		glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
		glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
		glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
		glEnableClientState(GL_VERTEX_ARRAY);
		glEnableClientState(GL_NORMAL_ARRAY);
		glEnableClientState(GL_TEXTURE_COORD_ARRAY);
		for (const MaterialBatch &batch : batches)
		{
			if (visible_only)
			{
				draw_batch(batch, batch.visible_buffer, batch.visible_count);
			}
			else
			{
				draw_batch(batch, batch.index_buffer,
					static_cast<std::uint32_t>(batch.indices.size()));
			}
		}
		glDisableClientState(GL_TEXTURE_COORD_ARRAY);
		glDisableClientState(GL_NORMAL_ARRAY);
		glDisableClientState(GL_VERTEX_ARRAY);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
		glDisable(GL_TEXTURE_2D);
		// Runs while the finished frame is still in the back buffer.
		if (before_swap)
		{
			before_swap();
		}
		SDL_GL_SwapBuffers();
	}

	RawGlScene::Visible RawGlScene::count_visible() const
	{
		Visible visible;
		// When everything is drawn no gathering takes place, so the full number of nodes is
		// reported.
		visible.nodes = visible_only ? visible_nodes : nodes.size();
		visible.draw_calls = draw_calls + draw_calls_sky;
		visible.visibility_milliseconds = visibility_milliseconds;
		visible.triangles = triangles;
		return visible;
	}
}
