#include "loamwick/scene/object_renderer.hpp"

#include "loamwick/gl/gl_binding_state.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/mesh/mesh.hpp"
#include "loamwick/scene/default_light_buffer.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/object.hpp"
#include "loamwick/scene/shader_light_buffer.hpp"
#include "loamwick/scene/sub_mesh_culling.hpp"
#include "loamwick/shader/default_material.hpp"

#include <algorithm>
#include <type_traits>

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
			counters.indices += mesh->get_sub_meshes()[i].count;
		}
		counters.draw_calls += count;
		counters.index_ranges += count;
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

	static_assert(std::is_same_v<GLsizei, int>);

	void ObjectRenderer::IndexRanges::add(std::uint32_t offset, std::uint32_t count)
	{
		if (!counts.empty() && last_end == offset)
		{
			counts.back() += static_cast<int>(count);
		}
		else
		{
			counts.push_back(static_cast<int>(count));
			offsets.push_back(offset);
		}
		last_end = offset + count;
	}

	void ObjectRenderer::IndexRanges::add(const SubMesh &sub_mesh, const std::uint8_t *drawn)
	{
		if (drawn == nullptr || sub_mesh.parts.empty())
		{
			add(sub_mesh.offset, sub_mesh.count);
			return;
		}
		for (std::size_t p = 0; p < sub_mesh.parts.size(); ++p)
		{
			if (drawn[p] != 0)
			{
				add(sub_mesh.parts[p].offset, sub_mesh.parts[p].count);
			}
		}
	}

	void ObjectRenderer::flush(Mesh &mesh)
	{
		if (ranges.counts.empty())
		{
			return;
		}
		const auto base = reinterpret_cast<std::uintptr_t>(mesh.get_index_buffer_pointer());
		const std::uintptr_t bytes = mesh.get_index_bytes();
		const GLenum type = mesh.get_index_type();
		const auto start = [&](std::size_t r) {
			return reinterpret_cast<const void *>(base + ranges.offsets[r] * bytes);
		};
		const std::size_t count = ranges.counts.size();
		if (count == 1 || !has_opengl_version_1_4())
		{
			for (std::size_t r = 0; r < count; ++r)
			{
				glDrawElements(GL_TRIANGLES, ranges.counts[r], type, start(r));
			}
			counters.draw_calls += count;
		}
		else
		{
			ranges.pointers.clear();
			for (std::size_t r = 0; r < count; ++r)
			{
				ranges.pointers.push_back(start(r));
			}
			gl::glMultiDrawElements(GL_TRIANGLES, ranges.counts.data(), type, ranges.pointers.data(),
				static_cast<GLsizei>(count));
			++counters.draw_calls;
		}
		counters.index_ranges += count;
		for (const int indices : ranges.counts)
		{
			counters.indices += static_cast<std::uint64_t>(indices);
		}
		ranges.counts.clear();
		ranges.offsets.clear();
	}

	void ObjectRenderer::draw_objects(const std::vector<std::shared_ptr<Object>> &objects,
		const SceneShaderData &data, RenderPassType pass, const SubMeshCulling *culling)
	{
		// The buffer whose set-up is still in effect, to be undone at the end of its run, and
		// the object it was used for.
		LightBuffer *open = nullptr;
		RunType open_type = RunType::none;
		const Object *open_object = nullptr;
		const auto close = [&open, &open_type] {
			if (open != nullptr)
			{
				open->unuse();
				open = nullptr;
				open_type = RunType::none;
			}
		};
		for (std::size_t position = 0; position < objects.size(); ++position)
		{
			const Object &object = *objects[position];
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
			// The flags of the parts of the sub-mesh at hand.
			const std::uint8_t *drawn = culling ? culling->get_drawn(position, object) : nullptr;
			const auto &transform = object.get_transform();
			const auto &buffers = object.get_light_buffers();
			const auto &sub_meshes = mesh->get_sub_meshes();
			const auto count = std::min(buffers.size(), sub_meshes.size());
			for (std::size_t i = 0; i < count; ++i)
			{
				const SubMesh &sub_mesh = sub_meshes[i];
				const std::uint8_t *parts_drawn = drawn;
				if (drawn != nullptr)
				{
					drawn += sub_mesh.parts.size();
					if (!sub_mesh.parts.empty() && std::find(parts_drawn, drawn, 1) == drawn)
					{
						continue;
					}
				}
				LightBuffer &buffer = *buffers[i];
				if (open_object == &object && open_type != RunType::none &&
					open->get_material() == buffer.get_material() &&
					open->get_lights() == buffer.get_lights())
				{
					// The same material with the same lights under the same transform: nothing
					// changes between the draw calls, so the sub-meshes are drawn together.
					static_cast<Buffer &>(buffer).use();
					ranges.add(sub_mesh, parts_drawn);
					open = &buffer;
					continue;
				}
				flush(*mesh);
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
						transform, ObjectTransform(open_object->get_transform().data(), 12));
				}
				else
				{
					close();
					buffer.use(data, pass, transform);
					++counters.material_setups;
					open_type = run_type_after(buffer, pass);
				}
				ranges.add(sub_mesh, parts_drawn);
				if (open_type == RunType::none)
				{
					// A set-up that cannot be continued is undone at once.
					flush(*mesh);
					buffer.unuse();
					open_object = nullptr;
					continue;
				}
				open = &buffer;
				open_object = &object;
			}
			flush(*mesh);
			++counters.objects;
		}
		close();
	}
}
