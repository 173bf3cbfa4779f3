#include "loamwick/scene/object_renderer.hpp"

#include "loamwick/core/opengl.hpp"
#include "loamwick/mesh/mesh.hpp"
#include "loamwick/scene/default_light_buffer.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/object.hpp"
#include "loamwick/shader/default_material.hpp"

#include <algorithm>

namespace loamwick
{
	namespace
	{
		/// A lit fixed-function set-up leaves a state that depends only on its material, its
		/// lights and the scene data (an unlit one keeps whatever lighting was on before), and
		/// ends with the object's transform pushed: the next sub-mesh with the same set-up
		/// needs only its own transform.
		bool can_continue(const LightBuffer &buffer)
		{
			const auto *fixed = dynamic_cast<const DefaultLightBuffer *>(&buffer);
			return fixed != nullptr && fixed->get_default_material().is_lightning();
		}

		bool sets_up_alike(const LightBuffer &a, const LightBuffer &b)
		{
			return a.get_material() == b.get_material() && a.get_lights() == b.get_lights() &&
				can_continue(b);
		}
	}

	ObjectRenderer &ObjectRenderer::get()
	{
		static ObjectRenderer instance;
		return instance;
	}

	void ObjectRenderer::bind(const std::shared_ptr<Mesh> &mesh)
	{
		if (current_mesh == mesh)
		{
			return;
		}
		release_mesh();
		mesh->bind_mesh();
		current_mesh = mesh;
		++counters.mesh_binds;
	}

	void ObjectRenderer::release_mesh()
	{
		if (!current_mesh)
		{
			return;
		}
		current_mesh->unbind_mesh();
		current_mesh.reset();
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
		bind(mesh);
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
		// The fixed-function buffer whose set-up is still in effect, to be undone at the end of
		// its run.
		LightBuffer *open = nullptr;
		const auto close = [&open] {
			if (open != nullptr)
			{
				open->unuse();
				open = nullptr;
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
			const bool coloured = object.get_use_colour() || object.get_use_secondary_colour();
			if (mesh != current_mesh || coloured)
			{
				close();
			}
			if (coloured)
			{
				draw_object(object, data, pass);
				continue;
			}
			bind(mesh);
			const auto &buffers = object.get_light_buffers();
			const auto count = std::min(buffers.size(), mesh->get_sub_meshes().size());
			for (std::size_t i = 0; i < count; ++i)
			{
				LightBuffer &buffer = *buffers[i];
				if (open != nullptr && sets_up_alike(*open, buffer))
				{
					// What the set-up would do again: mark the buffer used and put this
					// object's transform in place of the last one.
					static_cast<Buffer &>(buffer).use();
					glPopMatrix();
					DefaultMaterial::push_transform(object.get_transform());
				}
				else
				{
					close();
					buffer.use(data, pass, object.get_transform());
					++counters.material_setups;
					if (can_continue(buffer))
					{
						open = &buffer;
					}
				}
				mesh->draw_sub_mesh(i);
				// A set-up that cannot be continued is undone at once.
				if (open == nullptr)
				{
					buffer.unuse();
				}
			}
			counters.draw_calls += count;
			++counters.objects;
		}
		close();
	}
}
