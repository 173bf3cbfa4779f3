/*
 * Puts together GLSL 1.10 source text from shared snippets and returns it as strings. glsl()
 * writes the version line and joins its parts in the order given, and since GLSL wants names
 * declared before use, that order matters: highlights calls into lighting and reads the camera
 * position declared by haze, and waves needs haze too. A vertex and a fragment text work together
 * through varyings of the same name and type, so a change on one side has to be made on the other.
 */
#include "formats/demo_shaders.hpp"

namespace loamwick::formats::demo
{
	namespace
	{
		// world holds the first three rows of an affine matrix, the fourth being taken as 0 0 0 1.
		// The row (1, 0, 0, 5) moves x = 2 to 7. Normals leave out the fourth column, so moving an
		// object does not turn them; they stay perpendicular to the surface for rotations and even
		// scales.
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

		// The sky's haze: what lies beyond fog_params.x fades into fog_colour until fog_params.y,
		// fog_params.z being 1 / (y − x).
		const char *const haze = R"(
uniform vec4 fog_colour;
uniform vec4 fog_params;
uniform vec3 camera_position;

float haze_at(vec3 p)
{
	return clamp((length(p - camera_position) - fog_params.x) * fog_params.z, 0.0, 1.0);
}
)";

		// Up to eight lights as the engine packs them, the chosen ones first; empty entries have
		// no colour and end the loop. Point lights fade with their attenuation, directional ones
		// (w = 0) do not.
		const char *const lighting = R"(
uniform vec4 light_position[8];
uniform vec4 light_attenuation[8];
uniform vec4 light_diffuse[8];
uniform vec4 light_ambient[8];
uniform vec4 scene_color;

bool no_light(int i)
{
	return light_diffuse[i].rgb + light_ambient[i].rgb == vec3(0.0);
}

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
		if (no_light(i))
		{
			break;
		}
		vec3 l;
		float a = light_reach(i, p, l);
		sum += (light_ambient[i] + light_diffuse[i] * max(dot(n, l), 0.0)) * a;
	}
	return sum;
}
)";

		// The highlight of the first light (the sun by day, the nearest lamp at night).
		const char *const highlights = R"(
uniform vec4 light_specular;
uniform float shininess;

vec3 specular_light(vec3 p, vec3 n)
{
	vec3 l;
	float a = light_reach(0, p, l);
	if (dot(n, l) <= 0.0)
	{
		return vec3(0.0);
	}
	vec3 v = normalize(camera_position - p);
	return light_specular.rgb * pow(max(dot(n, normalize(l + v)), 0.0), max(shininess, 1.0)) * a;
}
)";

		// What the per-pixel lit fragments see of a surface: its texel, cut out below the alpha
		// threshold and for ground with a finer look at the texture, and its normal towards the eye.
		const char *const lit_surface = R"(
uniform sampler2D diffuse_map;
uniform float alpha_threshold;
// Ground: how much a second, four times finer look at the texture shows.
uniform float detail;
varying vec2 uv;
varying vec3 world_position;
varying vec3 world_normal;

vec4 surface_texel()
{
	vec4 texel = texture2D(diffuse_map, uv);
	if (texel.a < alpha_threshold)
	{
		discard;
	}
	if (detail > 0.0)
	{
		vec3 fine = texture2D(diffuse_map, uv * 4.0 + vec2(0.37, 0.61)).rgb;
		texel.rgb = mix(texel.rgb, texel.rgb * fine * 2.2, detail);
	}
	return texel;
}

vec3 facing_normal()
{
	vec3 n = normalize(world_normal);
	return gl_FrontFacing ? n : -n;
}
)";

		// The version line has to come before any other code, so the parts must not bring their
		// own. Nothing is put between parts, so each ends with its own line break.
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

	// Light and haze are worked out at the vertices and interpolated. to_world has already placed
	// the object, so the model-view-projection matrix must hold only view and projection, or
	// objects would be moved twice; the other vertex programs here share this rule.
	std::string lit_vertex_program()
	{
		return glsl({world_transform, haze, lighting, R"(
varying vec2 uv;
varying vec4 light;
varying float hazed;

void main()
{
	vec3 p = to_world(gl_Vertex.xyz);
	light = diffuse_light(p, normal_to_world(gl_Normal));
	hazed = haze_at(p);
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
uniform vec4 fog_colour;
varying vec2 uv;
varying vec4 light;
varying float hazed;

void main()
{
	vec4 texel = texture2D(diffuse_map, uv);
	if (texel.a < alpha_threshold)
	{
		discard;
	}
	gl_FragColor = vec4(mix(texel.rgb * light.rgb, fog_colour.rgb, hazed), texel.a);
}
)"});
	}

	// Passes position and normal on in world space, unlit. Interpolation shortens normals between
	// vertices, so the fragment side has to normalise again, as facing_normal does.
	std::string lit_pixel_program()
	{
		return glsl({world_transform, R"(
varying vec2 uv;
varying vec3 world_position;
varying vec3 world_normal;

void main()
{
	world_position = to_world(gl_Vertex.xyz);
	world_normal = normal_to_world(gl_Normal);
	uv = gl_MultiTexCoord0.xy;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(world_position, 1.0);
}
)"});
	}

	std::string lit_pixel_fragment()
	{
		return glsl({haze, lighting, highlights, lit_surface, R"(
void main()
{
	vec4 texel = surface_texel();
	vec3 n = facing_normal();
	vec3 colour = texel.rgb * diffuse_light(world_position, n).rgb +
		specular_light(world_position, n);
	gl_FragColor = vec4(mix(colour, fog_colour.rgb, haze_at(world_position)), texel.a);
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
	// The object's colour: a night tint when the world has no night sky of its own.
	gl_FrontColor = gl_Color;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(to_world(gl_Vertex.xyz), 1.0);
}
)"});
	}

	// The cube map has y up while light positions have z up, hence the xzy swizzle. The test for w
	// = 0 keeps a lamp in the first slot from being drawn as the sun. With c the cosine of the
	// angle to the sun, the disc is full within about 2.0 degrees and gone at about 2.6.
	std::string sky_fragment()
	{
		return glsl({R"(
uniform samplerCube sky_map;
uniform vec4 tint;
uniform vec4 fog_colour;
uniform vec4 sun_position;
uniform vec4 sun_colour;
varying vec3 direction;

void main()
{
	// Cube map directions: y is up.
	vec3 d = normalize(direction);
	vec3 sky = textureCube(sky_map, d).rgb * tint.rgb * gl_Color.rgb;
	// Below the horizon the sky is the haze the far ground fades into.
	sky = mix(sky, fog_colour.rgb, 1.0 - smoothstep(-0.01, 0.01, d.y));
	// The sun, where the first light shines from when that is a directional one.
	if (sun_position.w == 0.0 && sun_colour.rgb != vec3(0.0))
	{
		float c = dot(d, normalize(sun_position.xzy));
		vec3 sun = vec3(1.0, 0.96, 0.82);
		sky = mix(sky, sun, smoothstep(0.9990, 0.9994, c));
		sky += sun * 0.35 * pow(max(c, 0.0), 48.0) * smoothstep(-0.02, 0.04, d.y);
	}
	gl_FragColor = vec4(sky, 1.0);
}
)"});
	}

	std::string water_program()
	{
		return lit_pixel_program();
	}

	namespace
	{
		// wave_at adds two looks at the normal map that repeat about every 11 and 27 units, the
		// second with x and y swapped, so the repeats do not line up. The sum of two values from 0
		// to 1, less 1, lies between -1 and 1; 0.5 twice gives still water. fresnel rises from 0.2
		// looking straight down to 0.9 at a grazing view.
		const char *const waves = R"(
uniform sampler2D normal_map;
uniform sampler2D water_map;
varying vec2 uv;
varying vec3 world_position;
varying vec3 world_normal;

vec2 wave_at(vec2 p)
{
	vec4 a = texture2D(normal_map, p * 0.09);
	vec4 b = texture2D(normal_map, p.yx * 0.037 + vec2(0.3, 0.7));
	// Two channels: x as luminance, y as alpha.
	return (vec2(a.r, a.a) + vec2(b.r, b.a)) - 1.0;
}

vec3 water_colour(vec4 light)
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
		return glsl({haze, lighting, highlights, waves, R"(
uniform vec4 sky_colour;

void main()
{
	vec3 n = normalize(vec3(wave_at(world_position.xy) * 0.25, 1.0));
	vec4 light = diffuse_light(world_position, vec3(0.0, 0.0, 1.0));
	// The sky it mirrors is as bright as the haze, by day and at night.
	vec3 sky = sky_colour.rgb * fog_colour.rgb;
	vec3 colour = mix(water_colour(light), sky, fresnel(n)) + specular_light(world_position, n);
	gl_FragColor = vec4(mix(colour, fog_colour.rgb, haze_at(world_position)), 1.0);
}
)"});
	}

	// The wave shifts the world position before it is projected, so ripple is a distance in world
	// units. texture2DProj divides by the fourth component, so reflection_matrix has to include
	// the step that brings coordinates into 0 to 1. The added 0.15 makes the mirrored share 0.35
	// looking straight down.
	std::string reflection_fragment()
	{
		return glsl({haze, lighting, highlights, waves, R"(
uniform sampler2D reflection_map;
uniform mat4 reflection_matrix;
uniform float ripple;

void main()
{
	vec2 wave = wave_at(world_position.xy);
	vec3 n = normalize(vec3(wave * 0.25, 1.0));
	vec4 light = diffuse_light(world_position, vec3(0.0, 0.0, 1.0));
	vec4 seen = reflection_matrix * vec4(world_position + vec3(wave * ripple, 0.0), 1.0);
	vec3 mirrored = texture2DProj(reflection_map, seen).rgb;
	vec3 colour = mix(water_colour(light), mirrored, fresnel(n) + 0.15) +
		specular_light(world_position, n);
	gl_FragColor = vec4(mix(colour, fog_colour.rgb, haze_at(world_position)), 1.0);
}
)"});
	}

	std::string terrain_program(bool per_pixel)
	{
		// The vertex colour's z both picks the layout and scales the height: with z = 40,
		// terrain.x = 0.5 becomes height 20, so a packed patch needs a scale above 1.5. Normal z
		// is rebuilt from unit length: packed values 0.8 and 0.5 give x = 0.6, y = 0 and z = 0.8.
		// The max stops rounding from putting a negative number under the root.
		const char *const body = R"(
attribute vec4 terrain;
uniform float water_level;
// Scales the texture coordinates; the ground beyond the landscape has them in world units.
uniform float texture_scale;
varying vec2 uv;
varying vec3 world_position;
varying vec3 world_normal;
// Height of the ground itself, below the surface where that lies on the water.
varying float ground_height;
varying vec4 light;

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
		uv = gl_Vertex.xy * gl_Color.w * texture_scale;
	}
	else
	{
		p = gl_Vertex.xyz;
		n = gl_Normal;
		uv = gl_MultiTexCoord0.xy * texture_scale;
	}
	world_position = to_world(p);
	world_normal = normal_to_world(n);
	ground_height = world_position.z;
	// The river is flat: the ground below the water level carries the water's surface.
	world_position.z = max(world_position.z, water_level);
	light = vertex_light(world_position,
		ground_height < water_level ? vec3(0.0, 0.0, 1.0) : world_normal);
	gl_Position = gl_ModelViewProjectionMatrix * vec4(world_position, 1.0);
}
)";
		if (per_pixel)
		{
			// The body calls vertex_light either way. Here a stub fills the varying with zero,
			// which the per-pixel fragment does not read, so the lighting uniforms can stay out.
			return glsl({world_transform, "vec4 vertex_light(vec3 p, vec3 n) { return vec4(0.0); }\n", body});
		}
		return glsl({world_transform, lighting, "vec4 vertex_light(vec3 p, vec3 n) { return diffuse_light(p, n); }\n", body});
	}

	// The flag has to match the one given to terrain_program: the per-vertex fragment reads light,
	// which the per-pixel program leaves at zero, and the ground would be black before haze.
	std::string terrain_fragment(bool per_pixel)
	{
		const char *const inputs = R"(
uniform sampler2D grass_map;
uniform sampler2D rock_map;
uniform sampler2D sand_map;
uniform sampler2D normal_map;
uniform sampler2D colour_map;
uniform float water_level;
// The landscape's size in world units: the colour map spans it once.
uniform float extent;
varying vec2 uv;
varying vec3 world_position;
varying vec3 world_normal;
varying float ground_height;
varying vec4 light;

)";
		// Rock starts where n.z falls below 0.75 (slopes of about 41 degrees) and is complete at
		// 0.58 (about 55 degrees). Level ground above height 27 still gets 0.4 rock. With
		// water_level = 5, sand is full up to 5.3 and gone at 6.2; rock is mixed in last and
		// covers it. The 0.001 avoids dividing zero by zero on level ground.
		const char *const body = R"(
vec3 ground(vec3 n)
{
	// The colour map varies the grass over the whole landscape, so that its repeats do not
	// line up into a grid; two scales of the same grass do the rest.
	vec4 region = texture2D(colour_map, world_position.xy / extent);
	vec3 grass = mix(texture2D(grass_map, uv).rgb, texture2D(grass_map, uv.yx * 0.29 + 0.4).rgb,
		region.a);
	grass = finer(grass) * region.rgb * 2.0;
	// Rock hangs on the slopes: seen from the side along x or y, not stretched from above; a
	// repeat every 23 units.
	float along = 1.0 / 23.0;
	vec3 rock = mix(texture2D(rock_map, vec2(world_position.x, ground_height) * along).rgb,
		texture2D(rock_map, vec2(world_position.y, ground_height) * along).rgb,
		abs(n.x) / (abs(n.x) + abs(n.y) + 0.001));
	vec3 sand = texture2D(sand_map, uv * 1.3).rgb;
	float steep = 1.0 - smoothstep(0.58, 0.75, n.z);
	// Bare ground on the heights, shore along the water.
	float heights = smoothstep(22.0, 27.0, ground_height) * (1.0 - 0.6 * smoothstep(0.5, 0.9, n.z));
	float shore = 1.0 - smoothstep(water_level + 0.3, water_level + 1.2, ground_height);
	return mix(mix(grass, sand, shore), rock, max(steep, heights));
}

void main()
{
	vec3 n = normalize(world_normal);
	vec3 colour;
	float depth = water_level - ground_height;
	if (depth > 0.0)
	{
		// Water: deeper is darker, and it mirrors a sky as bright as the haze.
		vec2 w = (texture2D(normal_map, world_position.xy * 0.09).ra +
				  texture2D(normal_map, world_position.yx * 0.037 + 0.3).ra) - 1.0;
		vec3 wn = normalize(vec3(w * 0.2, 1.0));
		vec3 v = normalize(camera_position - world_position);
		float f = 0.15 + 0.75 * pow(1.0 - max(dot(v, wn), 0.0), 4.0);
		vec3 bed = mix(texture2D(sand_map, uv * 1.3).rgb * 0.8, vec3(0.04, 0.16, 0.22),
			smoothstep(0.0, 1.6, depth));
		colour = mix(bed * lit(vec3(0.0, 0.0, 1.0)), fog_colour.rgb * 0.9, f) + glint(wn);
	}
	else
	{
		colour = ground(n) * lit(n);
	}
	gl_FragColor = vec4(mix(colour, fog_colour.rgb, haze_at(world_position)), 1.0);
}
)";
		// Per pixel: every light and the sun's glint on the water, and a finer look at the
		// grass; per vertex: the light as the vertices received it.
		const char *const fine = R"(
vec3 lit(vec3 n) { return diffuse_light(world_position, n).rgb; }
vec3 glint(vec3 n) { return specular_light(world_position, n) * 0.6; }
vec3 finer(vec3 grass)
{
	vec3 fine = texture2D(grass_map, uv * 4.7).rgb;
	return mix(grass, grass * fine * 2.2, 0.6);
}
)";
		// Offers the same three functions as fine, so the body fits both. lit ignores its normal,
		// as the light was summed at the vertices, and glint is zero, so lighting and highlights
		// are not needed.
		const char *const coarse = R"(
vec3 lit(vec3 n) { return light.rgb; }
vec3 glint(vec3 n) { return vec3(0.0); }
vec3 finer(vec3 grass) { return grass; }
)";
		if (per_pixel)
		{
			return glsl({haze, lighting, highlights, inputs, fine, body});
		}
		return glsl({haze, inputs, coarse, body});
	}

	// These functions return the bare snippets, with no version line and no main.
	std::string world_transform_glsl() { return world_transform; }
	// With fog_params x = 40, y = 90 and z = 0.02, a point 65 units from the camera is (65 - 40) *
	// 0.02 = 0.5 hazed.
	std::string haze_glsl() { return haze; }
	// A point light with attenuation (1, 0, 0.01) reaches a point at distance 10 with 1 / (1 + 0 +
	// 1) = 0.5 of its strength.
	std::string lighting_glsl() { return lighting; }
	std::string highlights_glsl() { return highlights; }
	// With detail = 1, a fine texel of about 0.45 leaves the brightness unchanged, as 0.45 * 2.2
	// is close to 1; lighter ones brighten and darker ones darken.
	std::string lit_surface_glsl() { return lit_surface; }
}
