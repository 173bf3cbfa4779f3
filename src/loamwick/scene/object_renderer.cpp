#include "loamwick/scene/object_renderer.hpp"

#include "loamwick/core/opengl.hpp"
#include "loamwick/mesh/mesh.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/object.hpp"

#include <algorithm>

namespace loamwick
{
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
}
