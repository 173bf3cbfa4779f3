/*
 * Keeps a world of objects and lights and draws it through up to three views: the sun's shadow
 * view, the mirrored camera and the camera itself. Changes are gathered by update(), which moves
 * index entries, lets objects choose lights and, when the lists no longer fit the world, calls
 * update_camera(). That reads the view from OpenGL, derives the other matrices and queries the box
 * index once per view to fill the object lists. draw() then works from those stored matrices and
 * lists, so they have to be refreshed before it when the camera or the world changes.
 */
#include "loamwick/scene/scene.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/mesh/mesh.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/resource/load_config.hpp"
#include "loamwick/scene/camera_matrices.hpp"
#include "loamwick/scene/frame_buffer.hpp"
#include "loamwick/scene/frame_buffer_manager.hpp"
#include "loamwick/scene/frustum_from_matrix.hpp"
#include "loamwick/scene/library.hpp"
#include "loamwick/scene/light.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/object_renderer.hpp"
#include "loamwick/scene/shadow_pass.hpp"
#include "loamwick/scene/shadow_view.hpp"
#include "loamwick/scene/sky_box.hpp"
#include "loamwick/shader/material.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/shader_manager.hpp"
#include "loamwick/spatial/abstract_rstar_tree.hpp"
#include "loamwick/spatial/frustum.hpp"

#include <algorithm>

namespace loamwick
{
	namespace
	{
		// Used for the sky box, the reflection pass and those visible objects that take no sun
		// shadows.
		constexpr auto main_pass = RenderPassType::no_shadow_reciever;

		std::uint32_t mesh_id(const ObjectSharedPtr &object)
		{
			// An object without a mesh counts as mesh 0, so that sorting needs no special case for
			// it.
			const auto &mesh = object->get_mesh();
			return mesh ? mesh->get_id() : 0;
		}

		std::uint32_t first_material_id(const ObjectSharedPtr &object)
		{
			const auto &buffers = object->get_light_buffers();
			return buffers.empty() ? 0 : buffers.front()->get_material()->get_id();
		}

		/// By mesh; within a mesh by the first material, so that the renderer can set each
		/// material up once for the objects that share it; then by id, so that a list depends on
		/// what the index holds and not on the shape it grew into.
		bool draws_before(const ObjectSharedPtr &a, const ObjectSharedPtr &b)
		{
			const std::uint32_t mesh_a = mesh_id(a);
			const std::uint32_t mesh_b = mesh_id(b);
			if (mesh_a != mesh_b)
			{
				return mesh_a < mesh_b;
			}
			const std::uint32_t material_a = first_material_id(a);
			const std::uint32_t material_b = first_material_id(b);
			// For example, objects 9 and 4 with the same mesh and first material are drawn as 4,
			// 9. Ids are unique within a scene, so two different objects do not compare as equal.
			return material_a != material_b ? material_a < material_b : a->get_id() < b->get_id();
		}

		bool same_box(const AxisAlignedBox &a, const AxisAlignedBox &b)
		{
			return a.min == b.min && a.max == b.max;
		}

		/// The "shadow" frame buffer when the settings use shadows and it can serve as a shadow
		/// map; otherwise shadows are switched off with a warning.
		std::shared_ptr<FrameBuffer> shadow_frame_buffer_of(QualitySettings &settings,
			FrameBufferManager &frame_buffers)
		{
			if (!settings.get_use_shadows())
			{
				return nullptr;
			}
			auto frame_buffer = frame_buffers.get_frame_buffer(L"shadow");
			std::wstring reason;
			if (!settings.is_extension_allowed(OpenglExtensionType::arb_shadows))
			{
				reason = format_message(L"Can`t use shadows, because '%1%' extension is missing.",
					OpenglExtensionType::arb_shadows);
			}
			else if (frame_buffer->get_depth_texture().name.empty())
			{
				reason = format_message(
					L"Can`t use shadows, because frame buffer '%1%' has no depth texture.",
					frame_buffer->get_name());
			}
			// An empty reason means that no check failed.
			if (reason.empty())
			{
				return frame_buffer;
			}
			log_warning(LogCategoryType::opengl, reason);
			// Written back to the shared settings, so later readers of them see shadows off too,
			// not just this scene's missing frame buffer.
			settings.set_use_shadows(false);
			return nullptr;
		}

		// The transpose variants take matrices row by row, which is how Mat4 stores them. The
		// matrix mode is left at GL_MODELVIEW.
		void load_matrices(const Mat4 &projection, const Mat4 &view)
		{
			glMatrixMode(GL_PROJECTION);
			gl::glLoadTransposeMatrixf(projection.data());
			glMatrixMode(GL_MODELVIEW);
			gl::glLoadTransposeMatrixf(view.data());
		}
	}

	Scene::Scene()
		: object_index(AbstractRStarTree::create(0)), shadow_pass(std::make_unique<ShadowPass>())
	{
		// Runs before the managers are created. They all receive the same resource context that
		// they are then stored in.
		initialize_library();
		resources.set_material_manager(std::make_shared<MaterialManager>(resources));
		resources.set_mesh_manager(std::make_shared<MeshManager>(resources));
		resources.set_shader_manager(std::make_shared<ShaderManager>(resources));
		resources.set_texture_manager(std::make_shared<TextureManager>(resources));
		resources.set_frame_buffer_manager(std::make_shared<FrameBufferManager>(resources));
	}

	// Defined here because the header only forward-declares ShadowPass, and destroying the
	// unique_ptr needs the complete type.
	Scene::~Scene() = default;

	void Scene::load_configuration(const std::wstring &file_name)
	{
		load_config(resources, file_name);
		QualitySettings &settings = resources.get_quality_settings();
		const auto frame_buffers = resources.get_frame_buffer_manager();
		std::shared_ptr<FrameBuffer> reflection;
		if (settings.get_use_reflections())
		{
			reflection = frame_buffers->get_frame_buffer(L"reflection");
		}
		// Comes after load_config, which supplies the settings, and may switch shadows off in
		// them.
		const auto shadow = shadow_frame_buffer_of(settings, *frame_buffers);
		log_info(LogCategoryType::file_io,
			format_message(L"Done loading config file '%1%'.", file_name));
		auto new_sky_box = create_sky_box(L"sky box", resources);
		new_sky_box->set_visible(true);

		// The members are assigned last: everything above that can throw works on locals.
		reflection_frame_buffer = reflection;
		shadow_frame_buffer = shadow;
		sky_box = new_sky_box;
	}

	ObjectSharedPtr Scene::create_object()
	{
		// Ids count up from 0. One is used up even when the mesh or materials then fail to load,
		// so the ids in a scene can have gaps.
		return std::make_shared<Object>(next_object_id++);
	}

	ObjectSharedPtr Scene::add_object(const std::wstring &mesh_name)
	{
		auto object = create_object();
		object->set_mesh(mesh_name, resources);
		add_to_scene(object);
		return object;
	}

	ObjectSharedPtr Scene::add_object(const std::wstring &mesh_name, ObjectTransform transform)
	{
		auto object = create_object();
		object->set_mesh(mesh_name, resources);
		// Set before add_to_scene, which computes the box to be indexed from the object's state at
		// that moment.
		object->set_transform(transform);
		add_to_scene(object);
		return object;
	}

	ObjectSharedPtr Scene::add_object(const std::wstring &mesh_name, ObjectTransform transform,
		const std::vector<std::wstring> &material_names)
	{
		auto object = create_object();
		object->set_mesh_and_materials(mesh_name, material_names, resources);
		object->set_transform(transform);
		add_to_scene(object);
		return object;
	}

	ObjectSharedPtr Scene::add_object(const std::shared_ptr<Mesh> &mesh, ObjectTransform transform,
		const std::vector<std::wstring> &material_names)
	{
		auto object = create_object();
		object->set_mesh_and_materials(mesh, material_names, resources);
		object->set_transform(transform);
		add_to_scene(object);
		return object;
	}

	void Scene::add_to_scene(const ObjectSharedPtr &object)
	{
		const std::uint32_t id = object->get_id();
		if (objects.count(id) != 0)
		{
			throw invalid_parameter(format_message(L"Object %1% is already in the scene.", id));
		}
		// From here on the box stored in the object equals its index entry. remove_object and
		// reindex rely on this, because they pass the stored box to find the entry.
		object->update_bounding_box();
		object_index->add(object->get_bounding_box(), id);
		++counters.index_insertions;
		objects.emplace(id, object);
	}

	void Scene::remove_object(const ObjectSharedPtr &object)
	{
		const std::uint32_t id = object->get_id();
		const auto found = objects.find(id);
		// The id alone is not enough: ids restart at 0 in each scene and after clear(), so a
		// foreign or older object can carry the id of a different object here.
		if (found == objects.end() || found->second != object)
		{
			throw item_not_found(format_message(L"Can`t find object %1%.", id));
		}
		object_index->remove(object->get_bounding_box(), id);
		++counters.index_removals;
		objects.erase(found);
		// The lists share ownership, so they keep the removed object alive and drawn until the
		// next update() refills them.
		lists_stale = true;
	}

	std::shared_ptr<Light> Scene::add_light()
	{
		return light_manager.add_light();
	}

	void Scene::clear()
	{
		// Reusing ids is possible because the index and the object map are emptied along with the
		// counter.
		next_object_id = 0;
		object_index->clear();
		objects.clear();
		light_manager.clear();
		lists_stale = true;
	}

	void Scene::reindex(Object &object)
	{
		const AxisAlignedBox old_box = object.get_bounding_box();
		const AxisAlignedBox new_box = object.compute_bounding_box();
		// Shown, or given a mesh of the same extent: the entry is right as it is.
		if (same_box(old_box, new_box))
		{
			// The changed flag still has to be cleared, or the object would be handled again at
			// the next update.
			object.update_bounding_box();
			return;
		}
		object_index->remove(old_box, object.get_id());
		++counters.index_removals;
		try
		{
			object_index->add(new_box, object.get_id());
		}
		catch (...)
		{
			// Puts the old entry back so that the index matches the box the object still stores; a
			// later removal could not find it otherwise.
			object_index->add(old_box, object.get_id());
			throw;
		}
		++counters.index_insertions;
		// Last, because the removal above needs the old box and a failed insertion must not
		// replace it.
		object.update_bounding_box();
	}

	void Scene::select_lights(Object &object)
	{
		object.select_lights(light_manager);
		++counters.light_selections;
	}

	void Scene::update()
	{
		// Lights go first, since the selections below read the light manager.
		const bool lights_changed = light_manager.update();
		bool object_changed = false;
		for (const auto &entry : objects)
		{
			Object &object = *entry.second;
			// A changed object is re-indexed and chooses its lights once, even if lights changed
			// too. The other branch covers unchanged objects after a light change and objects that
			// were just added.
			if (object.is_changed())
			{
				reindex(object);
				select_lights(object);
				object_changed = true;
			}
			else if (lights_changed || !object.has_chosen_lights())
			{
				select_lights(object);
			}
		}
		if (object_changed || lists_stale)
		{
			// Reads the current OpenGL model-view matrix, so that must hold the camera's view
			// whenever update() may get here.
			update_camera();
		}
	}

	void Scene::set_daylight(bool day)
	{
		daylight = day;
		for (const auto &entry : light_manager.get_lights())
		{
			// Switching the sun off and on again would make every object choose anew.
			if (entry.second != sun)
			{
				entry.second->set_enabled(!day);
			}
		}
		if (sun)
		{
			sun->set_enabled(day);
		}
		if (sky_box)
		{
			sky_box->set_daylight(day, sun);
		}
		// Called once after all the switches, so the light changes are taken up together.
		update();
	}

	void Scene::add_sun()
	{
		shader_data.ambient_color = Vec4(0.2f, 0.2f, 0.2f, 0.0f);
		sun = light_manager.add_light();
		sun->set_enabled(daylight);
		// A w of 0 makes this a direction rather than a place, as is usual for OpenGL lights.
		sun->set_position(Vec4(0.0f, 10.0f, 20.0f, 0.0f));
		sun->set_ambient(Vec4(0.2f, 0.2f, 0.2f, 0.0f));
		sun->set_changed(sun->is_enabled() || sun->is_changed());
	}

	void Scene::set_projection(float fov, float width, float height, float near, float far)
	{
		viewport_width = static_cast<int>(width);
		viewport_height = static_cast<int>(height);
		shader_data.z_params = Vec4(near, far, 1.0f / (near - far), 1.0f / (far - near));
		// The last two components are the size of a pixel: 800 by 600 gives 0.00125 and about
		// 0.00167. Width and height must not be 0.
		shader_data.viewport = Vec4(width, height, 1.0f / width, 1.0f / height);
		projection = perspective_matrix(fov, width, height, near, far);
		// Updates matrices only; the object lists keep the old projection until the next
		// update_camera().
		update_derived_matrices();
	}

	void Scene::update_derived_matrices()
	{
		// The mirror acts first, in world space. With the default plane z = -0.25, a point at z =
		// 1 goes to z = -1.5.
		reflection_view = view * mirror_matrix(reflection_plane);
		// Planes transform by the inverse transpose of the matrix that moves points. The oblique
		// projection uses the result as its near plane, which cuts away what lies below the water.
		const Vec4 clip_plane = reflection_view.inverse().transposed() * reflection_plane;
		reflection_projection = oblique_projection(projection, clip_plane);
		const Mat4 bias = bias_matrix();
		// Held as the matrix itself: the shader layer hands every matrix to GLSL column by column.
		shader_data.reflection_matrix = bias * reflection_projection * reflection_view;
		// The sun's view stays until the camera's next update fits it again.
		if (!shadow_pass->is_active())
		{
			set_shadow_view(projection, view);
		}
	}

	void Scene::set_shadow_view(const Mat4 &new_projection, const Mat4 &new_view)
	{
		shadow_projection = new_projection;
		shadow_view = new_view;
		shader_data.shadow_matrix = bias_matrix() * shadow_projection * shadow_view;
	}

	bool Scene::draws_sun_shadows() const
	{
		return shadow_frame_buffer && sun && sun->is_enabled();
	}

	void Scene::update_shadow_view()
	{
		const bool sun_view = draws_sun_shadows();
		if (sun_view)
		{
			// The fit depends on visible_objects, so the camera's list must be filled before this
			// runs.
			const ShadowView fitted = fit_sun_view(sun->get_position(), visible_objects,
				get_bounding_box(), shadow_frame_buffer->get_width(),
				shadow_frame_buffer->get_height());
			set_shadow_view(fitted.projection, fitted.view);
		}
		else
		{
			set_shadow_view(projection, view);
		}
		// Without sun shadows this repeats the camera's query, so the shadow list then holds what
		// the camera sees.
		fill_list(shadow_objects, shadow_culling, shadow_projection * shadow_view);
		shadow_pass->update(sun_view, visible_objects);
		// The main pass draws the two halves of the visible list apart while the sun casts
		// shadows: each keeps the parts of merged geometry that the camera sees.
		const Frustum camera = frustum_from_matrix(projection * view);
		receiver_culling.fill(shadow_pass->get_receivers(), camera);
		other_culling.fill(shadow_pass->get_others(), camera);
	}

	void Scene::fill_list(ObjectList &list, SubMeshCulling &culling, const Mat4 &projection_view)
	{
		list.clear();
		query_ids.clear();
		const Frustum frustum = frustum_from_matrix(projection_view);
		object_index->intersect_frustum(frustum, query_ids);
		++counters.index_queries;
		for (const std::uint32_t id : query_ids)
		{
			const auto found = objects.find(id);
			// Hidden objects stay in the index and are dropped here, so showing or hiding one
			// needs no index change.
			if (found != objects.end() && found->second->is_visible())
			{
				list.push_back(found->second);
			}
		}
		std::sort(list.begin(), list.end(), draws_before);
		// Filled after the sort, so that it is built from the list in its final order.
		culling.fill(list, frustum);
	}

	void Scene::update_camera()
	{
		lists_stale = false;
		// The transposed query returns the matrix row by row, as Mat4 stores it.
		glGetFloatv(GL_TRANSPOSE_MODELVIEW_MATRIX, view.data());
		update_derived_matrices();
		// These steps depend on their order: the lists need the derived matrices, and the shadow
		// view needs the visible list.
		fill_list(visible_objects, visible_culling, projection * view);
		fill_list(reflection_objects, reflection_culling, reflection_projection * reflection_view);
		update_shadow_view();
		const Mat4 eye = view.inverse();
		// The last column of the inverse view is the eye's origin in world space: a view that
		// shifts by (0, 0, -5) puts the camera at (0, 0, 5).
		shader_data.camera_position = Vec3(eye(0, 3), eye(1, 3), eye(2, 3));
		if (sky_box)
		{
			sky_box->follow_camera(shader_data.camera_position);
		}
	}

	void Scene::draw_sky_box()
	{
		if (!sky_box)
		{
			return;
		}
		glDisable(GL_LIGHTING);
		glDisable(GL_CULL_FACE);
		glDepthMask(GL_FALSE);
		sky_box->draw(shader_data, main_pass);
		// Must be back on before the next glClear, because OpenGL does not clear depth while depth
		// writes are masked.
		glDepthMask(GL_TRUE);
		glEnable(GL_CULL_FACE);
		// Lighting stays off: lit materials switch it on for themselves, and the next object
		// may be unlit.
	}

	void Scene::draw_objects(const ObjectList &list)
	{
		// The list is recognised by its address, not its contents, so a copy of a member list is
		// drawn without sub-mesh culling.
		const SubMeshCulling *culling = &list == &visible_objects ? &visible_culling
			: &list == &reflection_objects                          ? &reflection_culling
			: &list == &shadow_objects                              ? &shadow_culling
																	: nullptr;
		ObjectRenderer::get().draw_objects(list, shader_data, main_pass, culling);
	}

	void Scene::draw_reflection_pass()
	{
		// The window is frame buffer 0 for the viewer; an embedding that draws into its own
		// frame buffer object gets that one back.
		GLint window = 0;
		glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &window);
		reflection_frame_buffer->use();
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		// Mirroring reverses the winding of triangles, so the faces to be seen count as back faces
		// in this pass. The mode is set back below for the main pass.
		glCullFace(GL_FRONT);
		load_matrices(reflection_projection, reflection_view);
		draw_sky_box();
		draw_objects(reflection_objects);
		glCullFace(GL_BACK);
		gl::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(window));
	}

	void Scene::draw(bool camera_changed)
	{
		if (camera_changed)
		{
			update_camera();
		}
		else if (draws_sun_shadows() != shadow_pass->is_active())
		{
			// Day or night came, or shadows went, with the camera at rest.
			update_shadow_view();
		}
		// Comes after the refresh above, so that the shadow matrix and the casters belong to the
		// sun's current state.
		if (shadow_pass->is_active())
		{
			load_matrices(shadow_projection, shadow_view);
			shadow_pass->draw(*shadow_frame_buffer, shadow_objects, shader_data);
		}
		if (reflection_frame_buffer)
		{
			draw_reflection_pass();
		}
		// set_projection only stores the size; it is applied here, after the passes that draw into
		// other frame buffers.
		glViewport(0, 0, viewport_width, viewport_height);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		// Replaces the matrices that the shadow and reflection passes loaded.
		load_matrices(projection, view);
		draw_sky_box();
		draw_main_pass_objects();
	}

	void Scene::draw_main_pass_objects()
	{
		if (!shadow_pass->is_active())
		{
			draw_objects(visible_objects);
			return;
		}
		auto &renderer = ObjectRenderer::get();
		renderer.draw_objects(shadow_pass->get_receivers(), shader_data,
			RenderPassType::shadow_reciever, &receiver_culling);
		// Receivers and others together make up the visible objects, so visible_objects itself is
		// not drawn on this path.
		renderer.draw_objects(shadow_pass->get_others(), shader_data, main_pass, &other_culling);
	}

	Scene::Bounds Scene::get_bounding_box() const
	{
		return object_index->get_bounding_box();
	}
}
