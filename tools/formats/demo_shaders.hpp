#pragma once

#include <string>

namespace loamwick::formats::demo
{
	// GLSL 1.10 sources of the demo world. They read the fixed-function vertex arrays (gl_Vertex,
	// gl_Normal, gl_MultiTexCoord0) the meshes are bound to, the attribute "terrain" of packed
	// terrain patches, and apply the object transform from "world" themselves: shader materials
	// draw under the camera's model-view matrix alone. Everything but the sky fades into the
	// sky's haze ("fog_colour", "fog_params") with its distance from "camera_position".

	/// Per-vertex lighting.
	std::string lit_vertex_program();
	std::string lit_vertex_fragment();
	/// Per-pixel lighting with the first light's highlight, and for ground a finer look at its
	/// texture ("detail" above 0).
	std::string lit_pixel_program();
	std::string lit_pixel_fragment();
	/// The cube map times "tint", the haze below the horizon, and the sun where the first light
	/// shines from when that is a directional one.
	std::string sky_program();
	std::string sky_fragment();
	/// Water without the reflection pass.
	std::string water_program();
	std::string water_fragment();
	/// Water that shows the "reflection" frame buffer through the reflection matrix.
	std::string reflection_fragment();
	/// Both terrain builds: complete vertices, or packed patches whose object colour carries
	/// the patch offset, the height scale and the texture scale. Ground below the uniform
	/// "water_level" carries a flat water surface. Lit per vertex, or per pixel with the sun's
	/// glint on the water and a finer look at the grass.
	std::string terrain_program(bool per_pixel);
	std::string terrain_fragment(bool per_pixel);

	/// The pieces the programs above share, for programs put together elsewhere: the object
	/// transform from "world", the haze, the eight lights' diffuse share, the strongest light's
	/// highlight, and the texel and normal of a per-pixel lit surface.
	std::string world_transform_glsl();
	std::string haze_glsl();
	std::string lighting_glsl();
	std::string highlights_glsl();
	std::string lit_surface_glsl();
}
