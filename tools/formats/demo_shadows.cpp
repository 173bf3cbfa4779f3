#include "formats/demo_shadows.hpp"

#include "formats/demo_shaders.hpp"

#include <sstream>

namespace loamwick::formats::demo
{
	namespace
	{
		using P = ParameterEntry;

		// Large enough that a house's shadow is some twenty texels long across the whole village.
		constexpr unsigned shadow_map_size = 2048;

		std::string glsl(std::initializer_list<std::string> parts)
		{
			std::string source = "#version 110\n";
			for (const auto &part : parts)
			{
				source += part;
			}
			return source;
		}

		const char *const caster_vertex = R"(
varying vec2 uv;

void main()
{
	uv = gl_MultiTexCoord0.xy;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(to_world(gl_Vertex.xyz), 1.0);
}
)";

		// Only the depth counts; the frame buffer has no colour.
		const char *const caster_fragment = R"(
void main()
{
	gl_FragColor = vec4(1.0);
}
)";

		const char *const cutout_caster_fragment = R"(
uniform sampler2D diffuse_map;
uniform float alpha_threshold;
varying vec2 uv;

void main()
{
	if (texture2D(diffuse_map, uv).a < alpha_threshold)
	{
		discard;
	}
	gl_FragColor = vec4(1.0);
}
)";

		// Each look-up compares with the four texels around it and filters the results (the
		// depth texture compares, its filters are linear); five of them a texel apart soften the
		// edge further.
		// As the per-pixel lit program, with the sun's diffuse share (light 0 by day, when it is
		// the only light) kept apart, so that a shadow takes away that share and the highlight.
		const char *const receiver_fragment = R"(
uniform sampler2DShadow shadow_map;
uniform mat4 shadow_matrix;
uniform float shadow_texel;

float sun_visibility()
{
	vec4 seen = shadow_matrix * vec4(world_position, 1.0);
	// The matrix keeps the sun's depth in -1 ... 1; the map holds it in 0 ... 1.
	vec3 at = vec3(seen.xy / seen.w, (seen.z / seen.w) * 0.5 + 0.5);
	if (at.z >= 1.0)
	{
		return 1.0;
	}
	float t = shadow_texel;
	float sum = 2.0 * shadow2D(shadow_map, at).r;
	sum += shadow2D(shadow_map, at + vec3(-t, -t, 0.0)).r;
	sum += shadow2D(shadow_map, at + vec3(t, -t, 0.0)).r;
	sum += shadow2D(shadow_map, at + vec3(-t, t, 0.0)).r;
	sum += shadow2D(shadow_map, at + vec3(t, t, 0.0)).r;
	return sum / 6.0;
}

void main()
{
	vec4 texel = surface_texel();
	vec3 n = facing_normal();
	vec3 l;
	float reach = light_reach(0, world_position, l);
	vec3 sunlight = light_diffuse[0].rgb * max(dot(n, l), 0.0) * reach;
	float lit = sun_visibility();
	vec3 shaded = diffuse_light(world_position, n).rgb - sunlight * (1.0 - lit);
	vec3 colour = texel.rgb * shaded + specular_light(world_position, n) * lit;
	gl_FragColor = vec4(mix(colour, fog_colour.rgb, haze_at(world_position)), texel.a);
}
)";

		std::string number(float value)
		{
			std::ostringstream out;
			out << value;
			return out.str();
		}

		bool starts_with(const std::string &text, const std::string &prefix)
		{
			return text.compare(0, prefix.size(), prefix) == 0;
		}
	}

	RenderTextureEntry shadow_map_entry()
	{
		return {shadow_map_texture, "D24"};
	}

	FrameBufferEntry shadow_frame_buffer_entry()
	{
		return {"shadow", shadow_map_size, shadow_map_size, {}, shadow_map_texture};
	}

	std::vector<ProgramSources> shadow_programs()
	{
		const std::string caster = glsl({world_transform_glsl(), caster_vertex});
		return {{"shadow_caster", caster, glsl({caster_fragment})},
			{"shadow_caster_cutout", caster, glsl({cutout_caster_fragment})},
			{"lit_pixel_shadowed", lit_pixel_program(),
				glsl({haze_glsl(), lighting_glsl(), highlights_glsl(), lit_surface_glsl(),
					receiver_fragment})}};
	}

	SubMaterialEntry with_sun_shadows(SubMaterialEntry lit, const std::string &texture,
		float alpha_threshold)
	{
		const P world = P::automatic_value("world", "world_matrix_triple_vec4");
		SubMaterialEntry::Pass caster{"shadow_caster", {world}};
		if (alpha_threshold > 0.0f)
		{
			caster = {"shadow_caster_cutout",
				{world, P::automatic_texture("diffuse_map", "texture_2d", texture),
					P::constant("alpha_threshold", "float", number(alpha_threshold))}};
		}
		SubMaterialEntry::Pass receiver{"lit_pixel_shadowed", lit.parameters};
		receiver.parameters.push_back(
			P::automatic_texture("shadow_map", "texture_2d_shadow", shadow_map_texture));
		receiver.parameters.push_back(P::automatic_value("shadow_matrix", "shadow_matrix"));
		receiver.parameters.push_back(
			P::constant("shadow_texel", "float", number(1.0f / shadow_map_size)));
		lit.other_passes["shadow_caster"] = caster;
		lit.other_passes["shadow_reciever"] = receiver;
		return lit;
	}

	void keep_ground_from_casting(std::vector<MaterialEntry> &materials)
	{
		for (auto &material : materials)
		{
			const std::string &name = material.name;
			if (starts_with(name, "tiles/") || name == "3dobjects/structures/floor" ||
				name == "water" || name == "reflection" || name == "terrain")
			{
				material.shadow_caster = false;
			}
		}
	}
}
