#pragma once

#include "formats/demo_resources.hpp"

#include <string>
#include <vector>

namespace loamwick::formats::demo
{
	// Sun shadows of the demo world: the depth map the "shadow" frame buffer draws, the programs
	// that cast into it and the lit program that reads it.

	/// The render texture the sun's depth map is drawn into.
	inline const std::string shadow_map_texture = "shadow_map";

	/// The render texture and the frame buffer of the sun's depth map.
	RenderTextureEntry shadow_map_entry();
	FrameBufferEntry shadow_frame_buffer_entry();

	/// A program of the demo world: its name and its two sources.
	struct ProgramSources
	{
		std::string name;
		std::string vertex;
		std::string fragment;
	};

	/// The casters' programs (plain, and alpha-tested against the texture) and the per-pixel lit
	/// program whose sunlight the depth map darkens.
	std::vector<ProgramSources> shadow_programs();

	/// A per-pixel lit member ("lit_pixel" with its parameters for `texture`) that casts with a
	/// caster program of its own, alpha-tested where the threshold is above 0, and receives the
	/// sun's shadows with filtered edges.
	SubMaterialEntry with_sun_shadows(SubMaterialEntry lit, const std::string &texture,
		float alpha_threshold);

	/// The ground lies flat under the sun: its materials cast nothing, which spares the depth
	/// map thousands of tiles.
	void keep_ground_from_casting(std::vector<MaterialEntry> &materials);
}
