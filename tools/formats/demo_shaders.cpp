#include "formats/demo_shaders.hpp"

namespace loamwick::formats::demo
{
	namespace
	{
		const char *const world_transform = R"(
uniform vec4 world[3];

vec3 to_world(vec3 p)
{
	vec4 h = vec4(p, 1.0);
	return vec3(dot(world[0], h), dot(world[1], h), dot(world[2], h));
}

vec3 normal_to_world(vec3 n)
{
	return normalize(vec3(dot(world[0].xyz, n), dot(world[1].xyz, n), dot(world[2].xyz, n)));
}
)";

		// Up to eight lights as the engine packs them; empty entries have no colour. Point lights
		// fade with their attenuation, directional ones (w = 0) do not.
		const char *const lighting = R"(
uniform vec4 light_position[8];
uniform vec4 light_attenuation[8];
uniform vec4 light_diffuse[8];
uniform vec4 light_ambient[8];
uniform vec4 scene_color;

float light_reach(int i, vec3 p, out vec3 direction)
{
	vec3 l = light_position[i].xyz - p * light_position[i].w;
	float d = length(l);
	direction = l / max(d, 0.0001);
	if (light_position[i].w == 0.0)
	{
		return 1.0;
	}
	return 1.0 / max(dot(light_attenuation[i].xyz, vec3(1.0, d, d * d)), 0.0001);
}

vec4 diffuse_light(vec3 p, vec3 n)
{
	vec4 sum = scene_color;
	for (int i = 0; i < 8; ++i)
	{
		vec3 l;
		float a = light_reach(i, p, l);
		sum += (light_ambient[i] + light_diffuse[i] * max(dot(n, l), 0.0)) * a;
	}
	return sum;
}
)";

		// The highlight of the strongest light only (the sun by day; lamps have none): per pixel,
		// while the eight lights' diffuse share is summed per vertex, which keeps the fragment
		// programs small enough for a software driver to compile and run quickly.
		const char *const highlights = R"(
uniform vec4 light_position[8];
uniform vec4 light_attenuation[8];
uniform vec4 light_specular;
uniform vec3 camera_position;
uniform float shininess;

vec3 specular_light(vec3 p, vec3 n)
{
	vec3 l = light_position[0].xyz - p * light_position[0].w;
	float d = length(l);
	l = l / max(d, 0.0001);
	float a = 1.0;
	if (light_position[0].w != 0.0)
	{
		a = 1.0 / max(dot(light_attenuation[0].xyz, vec3(1.0, d, d * d)), 0.0001);
	}
	if (dot(n, l) <= 0.0)
	{
		return vec3(0.0);
	}
	vec3 v = normalize(camera_position - p);
	return light_specular.rgb * pow(max(dot(n, normalize(l + v)), 0.0), max(shininess, 1.0)) * a;
}
)";

		std::string glsl(std::initializer_list<const char *> parts)
		{
			std::string source = "#version 110\n";
			for (const char *part : parts)
			{
				source += part;
			}
			return source;
		}
	}

	std::string lit_vertex_program()
	{
		return glsl({world_transform, lighting, R"(
varying vec2 uv;
varying vec4 light;

void main()
{
	vec3 p = to_world(gl_Vertex.xyz);
	light = diffuse_light(p, normal_to_world(gl_Normal));
	uv = gl_MultiTexCoord0.xy;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);
}
)"});
	}

	std::string lit_vertex_fragment()
	{
		return glsl({R"(
uniform sampler2D diffuse_map;
uniform float alpha_threshold;
varying vec2 uv;
varying vec4 light;

void main()
{
	vec4 texel = texture2D(diffuse_map, uv);
	if (texel.a < alpha_threshold)
	{
		discard;
	}
	gl_FragColor = vec4(texel.rgb * light.rgb, texel.a);
}
)"});
	}

	std::string lit_pixel_program()
	{
		return glsl({world_transform, lighting, R"(
varying vec2 uv;
varying vec3 world_position;
varying vec3 world_normal;
varying vec4 light;

void main()
{
	world_position = to_world(gl_Vertex.xyz);
	world_normal = normal_to_world(gl_Normal);
	light = diffuse_light(world_position, world_normal);
	uv = gl_MultiTexCoord0.xy;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(world_position, 1.0);
}
)"});
	}

	std::string lit_pixel_fragment()
	{
		return glsl({highlights, R"(
uniform sampler2D diffuse_map;
uniform float alpha_threshold;
varying vec2 uv;
varying vec3 world_position;
varying vec3 world_normal;
varying vec4 light;

void main()
{
	vec4 texel = texture2D(diffuse_map, uv);
	if (texel.a < alpha_threshold)
	{
		discard;
	}
	vec3 n = normalize(world_normal);
	if (!gl_FrontFacing)
	{
		n = -n;
	}
	gl_FragColor = vec4(texel.rgb * light.rgb + specular_light(world_position, n), texel.a);
}
)"});
	}

	std::string sky_program()
	{
		return glsl({world_transform, R"(
varying vec3 direction;

void main()
{
	direction = gl_MultiTexCoord0.xyz;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(to_world(gl_Vertex.xyz), 1.0);
}
)"});
	}

	std::string sky_fragment()
	{
		return glsl({R"(
uniform samplerCube sky_map;
uniform vec4 tint;
varying vec3 direction;

void main()
{
	gl_FragColor = textureCube(sky_map, direction) * tint;
}
)"});
	}

	std::string water_program()
	{
		return lit_pixel_program();
	}

	namespace
	{
		const char *const waves = R"(
uniform sampler2D normal_map;
uniform sampler2D water_map;
varying vec2 uv;
varying vec3 world_position;
varying vec3 world_normal;
varying vec4 light;

vec2 wave_at(vec2 p)
{
	vec4 a = texture2D(normal_map, p * 0.09);
	vec4 b = texture2D(normal_map, p.yx * 0.037 + vec2(0.3, 0.7));
	// Two channels: x as luminance, y as alpha.
	return (vec2(a.r, a.a) + vec2(b.r, b.a)) - 1.0;
}

vec3 water_colour()
{
	return texture2D(water_map, world_position.xy * 0.05).rgb * light.rgb;
}

float fresnel(vec3 n)
{
	vec3 v = normalize(camera_position - world_position);
	return 0.2 + 0.7 * pow(1.0 - max(dot(v, n), 0.0), 3.0);
}
)";
	}

	std::string water_fragment()
	{
		return glsl({highlights, waves, R"(
uniform vec4 sky_colour;

void main()
{
	vec3 n = normalize(vec3(wave_at(world_position.xy) * 0.25, 1.0));
	vec3 colour = mix(water_colour(), sky_colour.rgb * light.rgb, fresnel(n)) +
		specular_light(world_position, n);
	gl_FragColor = vec4(colour, 1.0);
}
)"});
	}

	std::string reflection_fragment()
	{
		return glsl({highlights, waves, R"(
uniform sampler2D reflection_map;
uniform mat4 reflection_matrix;
uniform float ripple;

void main()
{
	vec2 wave = wave_at(world_position.xy);
	vec3 n = normalize(vec3(wave * 0.25, 1.0));
	vec4 seen = reflection_matrix * vec4(world_position + vec3(wave * ripple, 0.0), 1.0);
	vec3 mirrored = texture2DProj(reflection_map, seen).rgb;
	vec3 colour = mix(water_colour(), mirrored, fresnel(n) + 0.15) + specular_light(world_position, n);
	gl_FragColor = vec4(colour, 1.0);
}
)"});
	}

	std::string terrain_program()
	{
		return glsl({world_transform, lighting, R"(
attribute vec4 terrain;
varying vec2 uv;
varying vec3 world_position;
varying vec3 world_normal;
varying vec4 light;
varying float rockiness;

void main()
{
	vec3 p;
	vec3 n;
	if (gl_Color.z > 1.5)
	{
		// A packed patch: the grid position, and height, normal x and y and rock in "terrain".
		p = vec3(gl_Vertex.xy, terrain.x * gl_Color.z);
		vec2 nxy = terrain.yz * 2.0 - 1.0;
		n = vec3(nxy, sqrt(max(1.0 - dot(nxy, nxy), 0.0)));
		rockiness = terrain.w;
		uv = gl_Vertex.xy * gl_Color.w;
	}
	else
	{
		p = gl_Vertex.xyz;
		n = gl_Normal;
		rockiness = gl_Color.a;
		uv = gl_MultiTexCoord0.xy;
	}
	world_position = to_world(p);
	world_normal = normal_to_world(n);
	light = diffuse_light(world_position, world_normal);
	gl_Position = gl_ModelViewProjectionMatrix * vec4(world_position, 1.0);
}
)"});
	}

	std::string terrain_fragment()
	{
		return glsl({highlights, R"(
uniform sampler2D grass_map;
uniform sampler2D rock_map;
uniform float detail;
varying vec2 uv;
varying vec3 world_position;
varying vec3 world_normal;
varying vec4 light;
varying float rockiness;

void main()
{
	vec3 grass = texture2D(grass_map, uv).rgb;
	vec3 rock = texture2D(rock_map, uv * 0.7).rgb;
	// A second, finer look at the same grass.
	vec3 fine = texture2D(grass_map, uv * 5.3).rgb;
	grass = mix(grass, grass * fine * 1.8, detail);
	float blend = smoothstep(0.25, 0.75, rockiness);
	vec3 colour = mix(grass, rock, blend) * light.rgb +
		specular_light(world_position, normalize(world_normal)) * blend;
	gl_FragColor = vec4(colour, 1.0);
}
)"});
	}

	std::string world_transform_glsl() { return world_transform; }
	std::string lighting_glsl() { return lighting; }
	std::string highlights_glsl() { return highlights; }
}
