#pragma once

#include "loamwick/core/mat4.hpp"
#include "loamwick/core/vec4.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/scene/light_manager.hpp"
#include "loamwick/scene/object.hpp"
#include "loamwick/scene/pick_result.hpp"
#include "loamwick/scene/sub_mesh_culling.hpp"
#include "loamwick/shader/object_transform.hpp"
#include "loamwick/shader/scene_shader_data.hpp"
#include "loamwick/spatial/axis_aligned_box.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace loamwick
{
	class AbstractRStarTree;
	class FrameBuffer;
	class Frustum;
	class Light;
	class Mesh;
	class MeshTriangleCache;
	class ShadowPass;
	class SkyBox;

	/// The engine's world: the resources, the objects with their box index, the lights, the sky
	/// box, the camera matrices and the per-frame lists of what each view sees. Indexes are kept
	/// current incrementally: only changed objects move, and lights are chosen again for every
	/// object only when a light changed.
	class Scene
	{
	public:
		/// The box around every indexed object.
		using Bounds = AxisAlignedBox;
		/// Every object of the world by its id.
		using Objects = std::unordered_map<std::uint32_t, ObjectSharedPtr>;
		/// A list of objects, such as those one pass draws.
		using ObjectList = std::vector<ObjectSharedPtr>;

		/// Work on the object index and on light selection so far; read by tests and benchmarks.
		struct Counters
		{
			/// Frustum queries (three per camera update).
			std::uint64_t index_queries = 0;
			/// Elements added to the object index.
			std::uint64_t index_insertions = 0;
			/// Elements removed from the object index.
			std::uint64_t index_removals = 0;
			/// Objects that chose their lights (each for all its sub-meshes).
			std::uint64_t light_selections = 0;
		};

		/// The first scene of the process also initialises the library.
		Scene();
		virtual ~Scene();
		Scene(const Scene &) = delete;
		Scene &operator=(const Scene &) = delete;

		/// Reads the configuration, takes the frame buffers the quality settings ask for and
		/// builds the sky box with the material "sky box". On failure the frame buffers and the
		/// sky box stay as they were.
		void load_configuration(const std::wstring &file_name);

		/// An object with the materials its mesh names, at the identity transform.
		ObjectSharedPtr add_object(const std::wstring &mesh_name);
		/// An object with the materials its mesh names, at the transform.
		ObjectSharedPtr add_object(const std::wstring &mesh_name, ObjectTransform transform);
		/// An object with one material name per sub-mesh, at the transform.
		ObjectSharedPtr add_object(const std::wstring &mesh_name, ObjectTransform transform,
			const std::vector<std::wstring> &material_names);
		/// The same for a mesh at hand rather than a name.
		ObjectSharedPtr add_object(const std::shared_ptr<Mesh> &mesh, ObjectTransform transform,
			const std::vector<std::wstring> &material_names);
		/// Indexes the object under its id with its world box; it chooses its lights at the next
		/// `update`, when the world it is added to is complete (a loader adds its lights after
		/// its objects). An id that is already in the scene fails with invalid_parameter.
		void add_to_scene(const ObjectSharedPtr &object);
		/// Fails with item_not_found when this object is not the scene's object of its id.
		void remove_object(const ObjectSharedPtr &object);
		/// A light with default values, switched off, already indexed.
		std::shared_ptr<Light> add_light();
		/// Drops every object and light; object ids start at 0 again. The sun, the sky box and the
		/// frame buffers stay, the visible lists until the next `update`.
		void clear();
		/// Re-indexes changed lights and objects and lets objects choose their lights where that
		/// can have changed the choice. The camera update follows when an object changed or
		/// objects left the scene, so that the visible lists describe the world as it is.
		void update();
		/// By day only the sun lights the world, at night every other light does. The scene
		/// keeps the time of day for the next world it loads.
		void set_daylight(bool day);
		/// The directional day light that every world load ends with, switched on by day (the
		/// scene starts by day): a world loaded by day, whose other lights a load leaves off,
		/// chooses its lights once and is lit as `set_daylight(true)` lights it.
		void add_sun();

		/// Whether the next frame draws sun shadows: the quality settings use shadows and the sun
		/// shines. Then the shadow view is the sun's, fitted to what the camera sees, its objects
		/// are the casters, and the shadow matrix maps world points into the sun's depth map.
		bool draws_sun_shadows() const;
		/// The sun's depth pass and the split of the visible objects into shadow receivers and
		/// the others, as of the last camera update.
		const ShadowPass &get_shadow_pass() const { return *shadow_pass; }
		/// The same, for resetting its counters.
		ShadowPass &get_shadow_pass() { return *shadow_pass; }

		/// fov in degrees; width and height in pixels.
		void set_projection(float fov, float width, float height, float near, float far);
		/// Draws one frame: the sun's depth map when sun shadows are drawn, the reflection pass
		/// when a reflection frame buffer is set, then the main pass, in which the objects that
		/// receive shadows take the pass "shadow_reciever" while sun shadows are drawn. When
		/// camera_changed is true the current OpenGL model-view matrix must hold the camera's
		/// world-to-eye matrix.
		void draw(bool camera_changed);
		/// Takes the view from the current OpenGL model-view matrix, derives the other matrices
		/// and rebuilds the visible lists.
		void update_camera();

		/// All zero while no object is indexed.
		Bounds get_bounding_box() const;

		/// The nearest visible object under the window pixel (x, y), counted from the top-left
		/// corner as SDL reports the mouse, as the camera of the last `update_camera` and the
		/// projection see it: the ray leaves the near plane through the pixel's centre with a
		/// unit direction, so the distance is in world units from the near plane, and ends at
		/// the far plane. None for a pixel outside the viewport.
		std::optional<PickResult> pick(int x, int y) const;
		/// The nearest visible object whose triangles the ray hits, both sides of a triangle
		/// alike. Candidates come from the object index, which holds each object's box as of the
		/// last `update`; their triangles are tested under their current transforms. Objects
		/// merged by static instancing are gone: their merged object is hit in their place.
		/// Hardware meshes are read back once per mesh (the scene's OpenGL context must be
		/// current) and kept as a CPU copy for later picks. An invalid ray (a direction of zero
		/// length, a coordinate that is not finite) fails with invalid_parameter.
		std::optional<PickResult> pick_ray(const Vec3 &origin, const Vec3 &direction) const;

		/// The box tree of the objects' world boxes by id.
		AbstractRStarTree &get_object_index() const { return *object_index; }
		/// Every object of the world by its id; the sky box is not among them.
		const Objects &get_objects() const { return objects; }
		/// Every light of the world, the sun included.
		LightManager &get_light_manager() { return light_manager; }
		/// The day light of the last world load; empty before one.
		const std::shared_ptr<Light> &get_sun() const { return sun; }
		/// The sky box object; empty before `load_configuration`.
		const std::shared_ptr<SkyBox> &get_sky_box() const { return sky_box; }
		/// The values automatic shader parameters read.
		SceneShaderData &get_shader_data() { return shader_data; }
		/// The values automatic shader parameters read.
		const SceneShaderData &get_shader_data() const { return shader_data; }
		/// The managers, the file system and the quality settings.
		ResourceContext &get_resources() { return resources; }
		/// The managers, the file system and the quality settings.
		const ResourceContext &get_resources() const { return resources; }
		/// The objects of the main pass as of the last camera update.
		const ObjectList &get_visible_objects() const { return visible_objects; }
		/// The objects of the reflection pass as of the last camera update.
		const ObjectList &get_reflection_objects() const { return reflection_objects; }
		/// The objects of the shadow view as of the last camera update.
		const ObjectList &get_shadow_objects() const { return shadow_objects; }
		/// The frame buffer of the reflection pass; empty when the quality settings use none.
		const std::shared_ptr<FrameBuffer> &get_reflection_frame_buffer() const
		{
			return reflection_frame_buffer;
		}
		/// The frame buffer of the shadow view; empty when the quality settings use none.
		const std::shared_ptr<FrameBuffer> &get_shadow_frame_buffer() const
		{
			return shadow_frame_buffer;
		}

		/// The projection of the reflection pass.
		const Mat4 &get_reflection_projection() const { return reflection_projection; }
		/// The view of the reflection pass: the camera mirrored at the reflection plane.
		const Mat4 &get_reflection_view() const { return reflection_view; }
		/// The water plane (a, b, c, d) the reflection mirrors at.
		const Vec4 &get_reflection_plane() const { return reflection_plane; }
		/// The projection of the shadow view.
		const Mat4 &get_shadow_projection() const { return shadow_projection; }
		/// The view of the shadow view.
		const Mat4 &get_shadow_view() const { return shadow_view; }
		/// The projection `set_projection` made.
		const Mat4 &get_projection() const { return projection; }
		/// The camera's world-to-eye matrix as of the last camera update.
		const Mat4 &get_view() const { return view; }
		/// The viewport width of `set_projection`, in pixels.
		int get_viewport_width() const { return viewport_width; }
		/// The viewport height of `set_projection`, in pixels.
		int get_viewport_height() const { return viewport_height; }
		/// The id the next object made through the scene gets.
		std::uint32_t get_next_object_id() const { return next_object_id; }
		/// Frustum queries of the object index so far (three per camera update).
		std::uint64_t get_index_query_count() const { return counters.index_queries; }
		/// Work on the object index and on light selection so far.
		const Counters &get_counters() const { return counters; }

	private:
		ObjectSharedPtr create_object();
		/// Moves a changed object's index entry to its new box, if the box differs; a refused box
		/// leaves the old entry and the changed flag in place.
		void reindex(Object &object);
		void select_lights(Object &object);
		void update_derived_matrices();
		void set_shadow_view(const Mat4 &new_projection, const Mat4 &new_view);
		/// The shadow view (the sun's or the camera's) with its objects, and the receivers.
		void update_shadow_view();
		void fill_list(ObjectList &list, SubMeshCulling &culling, const Mat4 &projection_view);
		void draw_sky_box();
		void draw_objects(const ObjectList &list);
		void draw_reflection_pass();
		void draw_main_pass_objects();

		std::shared_ptr<Light> sun;
		bool daylight = true;
		std::shared_ptr<SkyBox> sky_box;
		std::shared_ptr<AbstractRStarTree> object_index;
		Objects objects;
		LightManager light_manager;
		SceneShaderData shader_data;
		ResourceContext resources;
		ObjectList visible_objects;
		ObjectList reflection_objects;
		ObjectList shadow_objects;
		std::shared_ptr<FrameBuffer> reflection_frame_buffer;
		std::shared_ptr<FrameBuffer> shadow_frame_buffer;
		Mat4 reflection_projection = Mat4::identity();
		Mat4 reflection_view = Mat4::identity();
		Vec4 reflection_plane{0.0f, 0.0f, 1.0f, 0.25f};
		Mat4 shadow_projection = Mat4::identity();
		Mat4 shadow_view = Mat4::identity();
		Mat4 projection = Mat4::identity();
		Mat4 view = Mat4::identity();
		int viewport_width = 0;
		int viewport_height = 0;
		std::uint32_t next_object_id = 0;

		/// The triangles of the meshes picked so far; made by the first pick.
		mutable std::shared_ptr<MeshTriangleCache> pick_triangles;
		/// Reused by every frustum query, so that a camera update allocates nothing once warm.
		std::vector<std::uint32_t> query_ids;
		/// The sub-meshes that each list's view keeps, beside the list.
		SubMeshCulling visible_culling;
		SubMeshCulling reflection_culling;
		SubMeshCulling shadow_culling;
		/// The same for the main pass's receivers of sun shadows and its other objects.
		SubMeshCulling receiver_culling;
		SubMeshCulling other_culling;
		/// Objects left the scene since the visible lists were filled.
		bool lists_stale = false;
		std::unique_ptr<ShadowPass> shadow_pass;
		Counters counters;
	};
}
