/*
 * Draws the sky as a cube around the camera and, when the resources have a material for it, a flat
 * ground square reaching into the haze. The constructor builds the meshes and looks up the
 * optional night and ground materials. follow_camera moves both with the viewer, and set_daylight
 * chooses the sky material or tint, the haze colour and the sun's light slot. draw uses what these
 * left behind: first the sky without fixed-function fog, then the ground with fog in the haze
 * colour if there is haze.
 */
#include "loamwick/scene/sky_box.hpp"

#include "loamwick/gl/opengl.hpp"
#include "loamwick/mesh/memory_buffer.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"
#include "loamwick/mesh/vertex_tool.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/scene/light.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/object_renderer.hpp"
#include "loamwick/shader/material.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/scene_shader_data.hpp"

#include <array>
#include <cmath>
#include <cstring>

namespace loamwick
{
	namespace
	{
		using S = VertexElementSemanticType;

		// Two triangles for each face, as numbered by corner(): the first six indices use vertices
		// 0 to 3, whose bit 2 is clear, and so cover the face at positive z.
		constexpr std::array<std::uint16_t, 36> indices{0, 1, 2, 2, 1, 3, 6, 4, 5, 6, 5, 7, 5, 7,
			3, 5, 3, 1, 4, 0, 2, 4, 6, 2, 0, 1, 4, 4, 1, 5, 2, 3, 6, 7, 6, 3};

		/// Cells of the ground along each side: lit and fogged per vertex by the fixed function,
		/// a plain needs no more.
		constexpr std::uint32_t ground_cells = 8;

		/// Vertex i has x negative when bit 0 is set, y when bit 1, z when bit 2.
		Vec3 corner(unsigned i, float s)
		{
			return {(i & 1) ? -s : s, (i & 2) ? -s : s, (i & 4) ? -s : s};
		}

		MemoryBufferSharedPtr index_buffer_of(const std::uint16_t *data, std::size_t count)
		{
			// The buffer gets its own copy, so the caller's array may be a local one, as in
			// build_ground.
			auto buffer = std::make_shared<MemoryBuffer>(count * sizeof(std::uint16_t));
			std::memcpy(buffer->get_data(), data, count * sizeof(std::uint16_t));
			return buffer;
		}

		std::shared_ptr<Mesh> build_cube(ResourceContext &resources, const std::wstring &material,
			std::uint16_t half_size)
		{
			VertexElements elements{VertexElement(S::position, VertexElementType::float3, 0),
				VertexElement(S::texture_coordinate_0, VertexElementType::float3, 0)};
			VertexElementUtil::prepare(elements);
			VertexTool tool(elements, 8);
			const float s = half_size;
			for (unsigned i = 0; i < 8; ++i)
			{
				const Vec3 p = corner(i, s);
				// World z is up, but the texture direction has up as its second component, so y
				// and z change places: corner 4 at (s, s, -s) gets about (0.58, -0.58, 0.58).
				// Normalising cancels the size of the cube.
				const Vec3 direction = Vec3(p.x, p.z, p.y).normalized();
				tool.set_value(S::position, i, Vec4(p, 1.0f));
				tool.set_value(S::texture_coordinate_0, i, Vec4(direction, 0.0f));
			}

			SubMesh sub_mesh;
			sub_mesh.bounding_box = AxisAlignedBox(Vec3(-s, -s, -s), Vec3(s, s, s));
			sub_mesh.material = material;
			sub_mesh.offset = 0;
			sub_mesh.count = static_cast<std::uint32_t>(indices.size());
			sub_mesh.min_index = 0;
			sub_mesh.max_index = 7;

			auto mesh = std::make_shared<MemoryMesh>(L"sky box", &resources);
			mesh->set_data(tool, index_buffer_of(indices.data(), indices.size()), {sub_mesh});
			return mesh;
		}

		/// A square of `ground_half_size` around the origin at height 0, facing up, with texture
		/// coordinates in world units.
		std::shared_ptr<Mesh> build_ground(ResourceContext &resources, const std::wstring &material)
		{
			VertexElements elements{VertexElement(S::position, VertexElementType::float3, 0),
				VertexElement(S::normal, VertexElementType::float3, 0),
				VertexElement(S::texture_coordinate_0, VertexElementType::float2, 0)};
			VertexElementUtil::prepare(elements);
			// One more vertex than cells along each side: 8 cells give 9 × 9 = 81 vertices and 8 ×
			// 8 × 6 = 384 indices. The 16-bit indices limit ground_cells to 255.
			constexpr std::uint32_t n = ground_cells + 1;
			VertexTool tool(elements, n * n);
			const float s = SkyBox::ground_half_size;
			for (std::uint32_t r = 0; r < n; ++r)
			{
				for (std::uint32_t c = 0; c < n; ++c)
				{
					// Column 0 lies at -s, column 4 at 0 and column 8 at s.
					const float x = -s + 2.0f * s * static_cast<float>(c) / ground_cells;
					const float y = -s + 2.0f * s * static_cast<float>(r) / ground_cells;
					const std::uint32_t v = r * n + c;
					tool.set_value(S::position, v, {x, y, 0.0f, 1.0f});
					tool.set_value(S::normal, v, {0.0f, 0.0f, 1.0f, 0.0f});
					tool.set_value(S::texture_coordinate_0, v, {x, y, 0.0f, 1.0f});
				}
			}
			std::array<std::uint16_t, ground_cells * ground_cells * 6> quads{};
			std::size_t i = 0;
			for (std::uint32_t r = 0; r < ground_cells; ++r)
			{
				for (std::uint32_t c = 0; c < ground_cells; ++c)
				{
					const auto d = static_cast<std::uint16_t>(r * n + c);
					// Offsets from the cell's lowest corner d. Cell 0 gives the triangles 0, 1, 9
					// and 1, 10, 9, both counter-clockwise seen from above, which makes the upper
					// side the front under OpenGL's default winding.
					for (const std::uint32_t k : {0u, 1u, n, 1u, n + 1, n})
					{
						quads[i++] = static_cast<std::uint16_t>(d + k);
					}
				}
			}

			SubMesh sub_mesh;
			sub_mesh.bounding_box = AxisAlignedBox(Vec3(-s, -s, 0.0f), Vec3(s, s, 0.0f));
			sub_mesh.material = material;
			sub_mesh.offset = 0;
			sub_mesh.count = static_cast<std::uint32_t>(quads.size());
			sub_mesh.min_index = 0;
			sub_mesh.max_index = n * n - 1;

			auto mesh = std::make_shared<MemoryMesh>(L"sky box ground", &resources);
			mesh->set_data(tool, index_buffer_of(quads.data(), quads.size()), {sub_mesh});
			return mesh;
		}

		std::shared_ptr<Material> find_material(ResourceContext &resources,
			const std::wstring &name)
		{
			// A missing material gives null instead of a failed lookup; the constructor and
			// set_daylight take that as having no ground or no night sky.
			const auto materials = resources.get_material_manager<MaterialManager>();
			return materials->has_resource(name) ? materials->get_material(name) : nullptr;
		}

		float snapped(float value)
		{
			// Rounds to the nearest multiple of ground_step, also below zero: 2.4 steps become 2
			// and -2.4 become -2. Halfway values go up, so -1.5 steps become -1.
			return std::floor(value / SkyBox::ground_step + 0.5f) * SkyBox::ground_step;
		}
	}

	SkyBox::SkyBox(const std::wstring &material_name, ResourceContext &resources,
		std::uint16_t half_size)
		: Object(0)
	{
		set_mesh_and_materials(build_cube(resources, material_name, half_size), {material_name},
			resources);
		set_transform(identity_transform);
		// Read back from the light buffer, so the mesh and materials must be set before this.
		day_sky = get_light_buffers().front()->get_material();
		night_sky = find_material(resources, material_name + L" night");
		const std::wstring ground_material = material_name + L" ground";
		if (find_material(resources, ground_material))
		{
			ground = std::make_shared<Object>(0);
			ground->set_mesh_and_materials(build_ground(resources, ground_material),
				{ground_material}, resources);
		}
		// Daytime haze holds until set_daylight is first called.
		haze_colour = day_sky->get_surface().get_emission();
	}

	void SkyBox::follow_camera(const Vec3 &camera_position)
	{
		set_transform(Transform{1, 0, 0, camera_position.x, 0, 1, 0, camera_position.y, 0, 0, 1,
			camera_position.z});
		update_bounding_box();
		if (ground)
		{
			// The ground follows across x and y only and stays at height 0. Its texture
			// coordinates travel with it, so the pattern seems to stay in place only if
			// ground_step is a whole number of its repeats.
			ground->set_transform(Transform{1, 0, 0, snapped(camera_position.x), 0, 1, 0,
				snapped(camera_position.y), 0, 0, 1, 0});
			ground->update_bounding_box();
			// Lights in object coordinates move with it.
			ground->get_light_buffers().front()->set_lights(
				ground->get_light_buffers().front()->get_lights(), ground->get_transform());
		}
	}

	void SkyBox::show_sky(const std::shared_ptr<Material> &sky, const Vec4 &colour)
	{
		// set_daylight may be called again without a change of sky, and then the materials are
		// left alone.
		if (get_light_buffers().front()->get_material() != sky)
		{
			set_materials({sky});
		}
		set_colour(colour);
		// White would leave the sky as it is, so the object colour is switched off for it.
		set_use_colour(colour != Vec4(1.0f, 1.0f, 1.0f, 1.0f));
	}

	void SkyBox::set_daylight(bool is_day, const std::shared_ptr<Light> &day_light)
	{
		day = is_day;
		// At night the slot is left empty, whatever light the caller passes.
		sun = is_day ? day_light : nullptr;
		if (day)
		{
			show_sky(day_sky, {1.0f, 1.0f, 1.0f, 1.0f});
			haze_colour = day_sky->get_surface().get_emission();
		}
		else if (night_sky)
		{
			show_sky(night_sky, {1.0f, 1.0f, 1.0f, 1.0f});
			haze_colour = night_sky->get_surface().get_emission();
		}
		else
		{
			// Without a night material the day sky is darkened by night_tint. The haze gets the
			// same factor, so that the ground still fades into the colour of the sky above it.
			show_sky(day_sky, night_tint);
			haze_colour = day_sky->get_surface().get_emission() * night_tint;
		}
		// The sky's shader may draw the sun where its light comes from.
		LightManager::LightSlots slots;
		slots[0] = sun;
		// Comes after show_sky, so that the lights go to the light buffer of the sky now shown.
		get_light_buffers().front()->set_lights(slots, get_transform());
		if (ground)
		{
			ground->get_light_buffers().front()->set_lights(slots, ground->get_transform());
			ground->set_visible(true);
		}
	}

	void SkyBox::draw(SceneShaderData &data, RenderPassType pass)
	{
		const bool haze = has_haze();
		if (haze)
		{
			// These values stay in the caller's data after the draw, so whatever is drawn with it
			// later sees the haze too.
			data.fog_color = haze_colour;
			// The third value is the reciprocal of the fog range, which spares a shader the
			// division; haze_start and haze_end must therefore differ.
			data.fog_params = Vec4(haze_start, haze_end, 1.0f / (haze_end - haze_start), 1.0f);
		}
		// The cube's distance from the camera means nothing, so distance fog must not tint it.
		glDisable(GL_FOG);
		ObjectRenderer &renderer = ObjectRenderer::get();
		renderer.draw_object(*this, data, pass);
		if (haze)
		{
			// Set up only after the sky is drawn, and left enabled on return. With GL_LINEAR the
			// ground keeps its own colour up to haze_start and is wholly haze_colour from haze_end
			// on.
			glFogi(GL_FOG_MODE, GL_LINEAR);
			glFogf(GL_FOG_START, haze_start);
			glFogf(GL_FOG_END, haze_end);
			glFogfv(GL_FOG_COLOR, haze_colour.data());
			glEnable(GL_FOG);
		}
		if (ground)
		{
			renderer.draw_object(*ground, data, pass);
		}
	}

	std::shared_ptr<SkyBox> create_sky_box(const std::wstring &material_name,
		ResourceContext &resources)
	{
		return std::make_shared<SkyBox>(material_name, resources);
	}
}
