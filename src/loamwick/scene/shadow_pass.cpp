/*
 * Splits the visible objects into shadow receivers and the rest, and draws shadow casters into a
 * depth map. draw binds the shadow frame buffer, clears its depth, sets the caster state for the
 * length of draw_casters and binds the former frame buffer again. draw_casters walks the objects
 * and their sub-meshes and keeps a shader program open from one draw to the next while the
 * material stays the same. Opening, following and closing have to pair up there, because
 * fixed-function sub-meshes are drawn in between without a program.
 */
#include "loamwick/scene/shadow_pass.hpp"

#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/render_texture.hpp"
#include "loamwick/mesh/mesh.hpp"
#include "loamwick/scene/frame_buffer.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/object.hpp"
#include "loamwick/scene/shader_light_buffer.hpp"
#include "loamwick/shader/default_material.hpp"
#include "loamwick/shader/material.hpp"

#include <algorithm>

namespace loamwick
{
	namespace
	{
		constexpr auto caster_pass = RenderPassType::shadow_caster;

		// Steep faces need more offset than faces square to the sun; the constant part covers
		// the rounding of a 24-bit depth.
		constexpr float slope_offset = 2.0f;
		constexpr float constant_offset = 4.0f;

		/// The buffer, when its material draws the caster pass with a program of its own.
		ShaderLightBuffer *caster_program(LightBuffer &buffer)
		{
			return dynamic_cast<ShaderLightBuffer *>(&buffer);
		}

		/// The state of a caster pass, undone however the pass ends.
		class CasterState
		{
		public:
			CasterState()
			{
				glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
				glDisable(GL_CULL_FACE);
				glDisable(GL_LIGHTING);
				glEnable(GL_POLYGON_OFFSET_FILL);
				glPolygonOffset(slope_offset, constant_offset);
			}

			~CasterState()
			{
				glPolygonOffset(0.0f, 0.0f);
				glDisable(GL_POLYGON_OFFSET_FILL);
				glEnable(GL_CULL_FACE);
				glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
			}

			CasterState(const CasterState &) = delete;
			CasterState &operator=(const CasterState &) = delete;
		};

		/// The colours an object gives its vertices, as the object renderer sets them: the
		/// programs of packed terrain patches read their layout from them.
		class ObjectColours
		{
		public:
			explicit ObjectColours(const Object &object) : object(object)
			{
				if (object.get_use_colour())
				{
					glColor4fv(object.get_colour().data());
				}
				if (object.get_use_secondary_colour())
				{
					gl::glSecondaryColor3fv(&object.get_secondary_colour().x);
				}
			}

			~ObjectColours()
			{
				// Only colours that were set go back to white, so they do not carry over to the
				// next object. The flags are read again here, so they must not change while this
				// lives.
				if (object.get_use_colour())
				{
					glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
				}
				if (object.get_use_secondary_colour())
				{
					gl::glSecondaryColor3f(1.0f, 1.0f, 1.0f);
				}
			}

			ObjectColours(const ObjectColours &) = delete;
			ObjectColours &operator=(const ObjectColours &) = delete;

		private:
			const Object &object;
		};

		bool casts_shadows(const Object &object)
		{
			const auto &buffers = object.get_light_buffers();
			return std::any_of(buffers.begin(), buffers.end(),
				[](const auto &buffer) { return buffer->get_material()->is_shadow_caster(); });
		}
	}

	void ShadowPass::update(bool sun_view, const ObjectList &visible)
	{
		active = sun_view;
		// Cleared before the check, so an inactive pass also lets go of the objects it listed last
		// time.
		receivers.clear();
		others.clear();
		if (!active)
		{
			return;
		}
		for (const auto &object : visible)
		{
			(receives_shadows(*object) ? receivers : others).push_back(object);
		}
	}

	bool ShadowPass::receives_shadows(const Object &object)
	{
		const auto &buffers = object.get_light_buffers();
		// all_of is true for an empty list, so an object without light buffers has to be ruled out
		// first.
		return !buffers.empty() &&
			std::all_of(buffers.begin(), buffers.end(), [](const auto &buffer) {
				return dynamic_cast<const ShaderLightBuffer *>(buffer.get()) != nullptr;
			});
	}

	void ShadowPass::draw(FrameBuffer &frame_buffer, const ObjectList &casters,
		const SceneShaderData &data)
	{
		GLint window = 0;
		// Asked from OpenGL because the caller may itself be drawing into a frame buffer other
		// than the window's.
		glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &window);
		frame_buffer.use();
		if (const auto &depth = frame_buffer.get_depth_texture().texture)
		{
			depth->set_depth_compare(true);
		}
		glClear(GL_DEPTH_BUFFER_BIT);
		{
			// The inner block ends the caster state before the former frame buffer is bound again.
			const CasterState state;
			draw_casters(casters, data);
		}
		gl::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(window));
	}

	void ShadowPass::draw_casters(const ObjectList &casters, const SceneShaderData &data)
	{
		// The caster program still current, with the transform it was last used for.
		ShaderLightBuffer *open = nullptr;
		// Points into the last drawn object's own transform instead of copying it, so the casters'
		// transforms must stay put and unchanged during the loop.
		const float *open_transform = nullptr;
		const auto close = [&open] {
			if (open != nullptr)
			{
				open->unuse();
				open = nullptr;
			}
		};
		for (const auto &pointer : casters)
		{
			const Object &object = *pointer;
			const auto &mesh = object.get_mesh();
			if (!object.is_visible() || !mesh || !casts_shadows(object))
			{
				continue;
			}
			if (!mesh->is_bound())
			{
				mesh->bind_mesh();
			}
			// Colours are vertex attributes, not uniforms, so setting them reaches a program left
			// open by the previous object too.
			const ObjectColours colours(object);
			const auto &transform = object.get_transform();
			const auto &buffers = object.get_light_buffers();
			// Buffer i draws sub-mesh i; whatever the longer list has beyond the shorter one is
			// left out.
			const auto count = std::min(buffers.size(), mesh->get_sub_meshes().size());
			for (std::size_t i = 0; i < count; ++i)
			{
				LightBuffer &buffer = *buffers[i];
				if (!buffer.get_material()->is_shadow_caster())
				{
					continue;
				}
				ShaderLightBuffer *program = caster_program(buffer);
				if (program == nullptr)
				{
					// Depth-only drawing needs the fixed-function pipeline, so an open program is
					// put away first. With followable sub-meshes of materials A, A, fixed, A the
					// loop does a full set-up, a follow-up, a depth-only draw and another full
					// set-up: 4 draw calls, 1 depth-only, 2 program set-ups.
					close();
					DefaultMaterial::push_transform(transform);
					mesh->draw_sub_mesh(i);
					glPopMatrix();
					++counters.depth_only_draw_calls;
				}
				else if (open != nullptr && open->get_material() == program->get_material())
				{
					program->use_after(*open, data, caster_pass, transform,
						ObjectTransform(open_transform, 12));
					mesh->draw_sub_mesh(i);
					// The next use_after must compare with the values sent last, so `open` moves
					// on to this buffer instead of staying at the first of the run.
					open = program;
					open_transform = transform.data();
				}
				else
				{
					close();
					program->use(data, caster_pass, transform);
					++counters.program_setups;
					mesh->draw_sub_mesh(i);
					// Asked only after the full use, as the answer depends on the buffer, the
					// material and the shader being loaded.
					if (program->can_be_followed(caster_pass))
					{
						open = program;
						open_transform = transform.data();
					}
					else
					{
						program->unuse();
					}
				}
				++counters.draw_calls;
			}
			++counters.casters;
		}
		// A program followed up to the last sub-mesh is still in use when the loop ends.
		close();
	}
}
