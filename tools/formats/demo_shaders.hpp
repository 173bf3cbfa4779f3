#pragma once

#include <string>

namespace loamwick::formats::demo
{
	// GLSL 1.10 sources of the demo world. They read the fixed-function vertex arrays (gl_Vertex,
	// gl_Normal, gl_MultiTexCoord0) the meshes are bound to, the attribute "terrain" of packed
	// terrain patches, and apply the object transform from "world" themselves: shader materials
	// draw under the camera's model-view matrix alone.

	std::string lit_vertex_program();
	std::string lit_vertex_fragment();
	/// Per-pixel lighting with highlights.
	std::string lit_pixel_program();
	std::string lit_pixel_fragment();
	std::string sky_program();
	std::string sky_fragment();
	/// Water without the reflection pass.
	std::string water_program();
	std::string water_fragment();
	/// Water that shows the "reflection" frame buffer through the reflection matrix.
	std::string reflection_fragment();
	/// Both terrain builds: complete vertices, or packed patches whose object colour carries
	/// the patch offset, the height scale and the texture scale.
	std::string terrain_program();
	std::string terrain_fragment();

	/// The pieces the programs above share, for programs put together elsewhere: the object
	/// transform from "world", the eight lights' diffuse share, the strongest light's highlight.
	std::string world_transform_glsl();
	std::string lighting_glsl();
	std::string highlights_glsl();
}
