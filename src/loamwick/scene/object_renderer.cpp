#include "loamwick/scene/object_renderer.hpp"

#include "loamwick/gl/gl_binding_state.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/mesh/mesh.hpp"
#include "loamwick/scene/default_light_buffer.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/object.hpp"
#include "loamwick/scene/shader_light_buffer.hpp"
#include "loamwick/shader/default_material.hpp"

#include <algorithm>

namespace loamwick
{
	namespace
	{
		/// How the set-up still in effect after a draw call can serve the next one.
		enum class RunType
		{
			/// Undone at once.
			none,
			/// A lit fixed-function set-up leaves a state that depends only on its material, its
			/// lights and the scene data (an unlit one keeps whatever lighting was on before),
			/// and ends with the object's transform pushed: the next sub-mesh with the same
			/// set-up needs only its own transform.
			fixed_function,
			/// The program stays current with its constants, textures and the values of the
			/// scene and the surface: the next sub-mesh of the same material needs only the
			/// values of its transform and its lights.
			shader
		};

		bool is_lit_fixed_function(const LightBuffer &buffer)
		{
			const auto *fixed = dynamic_cast<const DefaultLightBuffer *>(&buffer);
			return fixed != nullptr && fixed->get_default_material().is_lightning();
		}

		RunType run_type_after(const LightBuffer &buffer, RenderPassType pass)
		{
			if (is_lit_fixed_function(buffer))
			{
				return RunType::fixed_function;
			}
			const auto *shader = dynamic_cast<const ShaderLightBuffer *>(&buffer);
			return shader != nullptr && shader->can_be_followed(pass) ? RunType::shader
																	  : RunType::none;
		}

		bool sets_up_alike(const LightBuffer &a, const LightBuffer &b)
		{
			return a.get_material() == b.get_material() && a.get_lights() == b.get_lights() &&
				is_lit_fixed_function(b);
		}

		ShaderLightBuffer *shader_follower(const LightBuffer &open, LightBuffer &buffer)
		{
			if (open.get_material() != buffer.get_material())
			{
				return nullptr;
			}
			return dynamic_cast<ShaderLightBuffer *>(&buffer);
		}
	}

	ObjectRenderer &ObjectRenderer::get()
	{
		static ObjectRenderer instance;
		return instance;
	}

	void ObjectRenderer::bind(Mesh &mesh)
	{
		if (mesh.is_bound())
		{
			return;
		}
		if (GlBindingState::get().get_vertex_array_owner() != 0)
		{
			++counters.mesh_unbinds;
		}
		mesh.bind_mesh();
		++counters.mesh_binds;
	}

	void ObjectRenderer::release_mesh()
	{
		auto &state = GlBindingState::get();
		if (state.get_vertex_array_owner() == 0)
		{
			return;
		}
		state.release_vertex_arrays();
		++counters.mesh_unbinds;
	}

	void ObjectRenderer::draw_object(const Object &object, const SceneShaderData &data,
		RenderPassType pass)
	{
		const auto &mesh = object.get_mesh();
		if (!object.is_visible() || !mesh)
		{
			return;
		}
		bind(*mesh);
		if (object.get_use_colour())
		{
			glColor4fv(object.get_colour().data());
		}
		if (object.get_use_secondary_colour())
		{
			const Vec3 &colour = object.get_secondary_colour();
			gl::glSecondaryColor3fv(&colour.x);
		}

		const auto &buffers = object.get_light_buffers();
		const auto count = std::min(buffers.size(), mesh->get_sub_meshes().size());
		for (std::size_t i = 0; i < count; ++i)
		{
			buffers[i]->use(data, pass, object.get_transform());
			mesh->draw_sub_mesh(i);
			buffers[i]->unuse();
		}
		counters.draw_calls += count;
		counters.material_setups += count;
		++counters.objects;

		if (object.get_use_colour())
		{
			glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
		}
		if (object.get_use_secondary_colour())
		{
			gl::glSecondaryColor3f(1.0f, 1.0f, 1.0f);
		}
	}

	void ObjectRenderer::draw_objects(const std::vector<std::shared_ptr<Object>> &objects,
		const SceneShaderData &data, RenderPassType pass)
	{
		// The buffer whose set-up is still in effect, to be undone at the end of its run, and
		// the transform of the object it was used for.
		LightBuffer *open = nullptr;
		RunType open_type = RunType::none;
		const float *open_transform = nullptr;
		const auto close = [&open, &open_type] {
			if (open != nullptr)
			{
				open->unuse();
				open = nullptr;
				open_type = RunType::none;
			}
		};
		for (const auto &pointer : objects)
		{
			const Object &object = *pointer;
			const auto &mesh = object.get_mesh();
			if (!object.is_visible() || !mesh)
			{
				continue;
			}
			// Coloured objects (the terrain's shader patches) keep the plain path: their colour
			// is set and reset around their own set-up.
			if (object.get_use_colour() || object.get_use_secondary_colour())
			{
				close();
				draw_object(object, data, pass);
				continue;
			}
			// Binding a mesh touches only vertex arrays and buffer bindings, which no set-up
			// holds: a run goes on into the next mesh of the same material (the parts of a
			// merged cell, tiles and objects that share a material).
			bind(*mesh);
			const auto &transform = object.get_transform();
			const auto &buffers = object.get_light_buffers();
			const auto count = std::min(buffers.size(), mesh->get_sub_meshes().size());
			for (std::size_t i = 0; i < count; ++i)
			{
				LightBuffer &buffer = *buffers[i];
				ShaderLightBuffer *follower = nullptr;
				if (open_type == RunType::fixed_function && sets_up_alike(*open, buffer))
				{
					// What the set-up would do again: mark the buffer used and put this
					// object's transform in place of the last one.
					static_cast<Buffer &>(buffer).use();
					glPopMatrix();
					DefaultMaterial::push_transform(transform);
				}
				else if (open_type == RunType::shader &&
					(follower = shader_follower(*open, buffer)) != nullptr)
				{
					follower->use_after(static_cast<const ShaderLightBuffer &>(*open), data, pass,
						transform, ObjectTransform(open_transform, 12));
				}
				else
				{
					close();
					buffer.use(data, pass, transform);
					++counters.material_setups;
					open_type = run_type_after(buffer, pass);
				}
				mesh->draw_sub_mesh(i);
				if (open_type == RunType::none)
				{
					// A set-up that cannot be continued is undone at once.
					buffer.unuse();
					continue;
				}
				open = &buffer;
				open_transform = transform.data();
			}
			counters.draw_calls += count;
			++counters.objects;
		}
		close();
	}
}
