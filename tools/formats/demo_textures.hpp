#pragma once

#include "formats/dds_writer.hpp"

#include <array>
#include <cstdint>

namespace loamwick::formats::demo
{
	// Procedural pictures of the demo world. Row 0 is t = 0 of the texture (for files that SDL
	// decodes, flip them first). Every tileable picture wraps seamlessly.

	RgbaImage grass_texture(std::uint32_t size);
	RgbaImage meadow_texture(std::uint32_t size);
	RgbaImage dirt_texture(std::uint32_t size);
	RgbaImage sand_texture(std::uint32_t size);
	/// Square stone slabs.
	RgbaImage paving_texture(std::uint32_t size);
	RgbaImage mud_texture(std::uint32_t size);
	RgbaImage marsh_texture(std::uint32_t size);
	RgbaImage water_texture(std::uint32_t size);
	/// A wave normal map: x in red, y in green (z is implied).
	RgbaImage water_normal_texture(std::uint32_t size);
	/// Grey rock, in red (one channel is kept).
	RgbaImage rock_texture(std::uint32_t size);
	/// Bare rock of the landscape, in colour.
	RgbaImage cliff_texture(std::uint32_t size);
	/// Plastered walls with a door and windows: u across a wall, v up (0 at the ground).
	RgbaImage plaster_texture(std::uint32_t size);
	RgbaImage roof_texture(std::uint32_t size);
	/// The plants' atlas: bark in u 0 to 0.25, needles in 0.25 to 0.5, leaves in 0.5 to 0.75 and
	/// fronds with transparent gaps (alpha 0) in 0.75 to 1.
	RgbaImage tree_texture(std::uint32_t size);
	RgbaImage wood_texture(std::uint32_t size);
	/// The lamp post: dark iron in v 0 to 0.75, warm glass above.
	RgbaImage lamp_texture(std::uint32_t size);
	/// A grey checker, for files that an update archive replaces.
	RgbaImage placeholder_texture(std::uint32_t size);

	/// The haze at the horizon by day and at night, in bytes: the lower half of each sky and the
	/// fog that the far ground fades into have exactly this colour.
	constexpr std::array<std::uint8_t, 3> day_haze{174, 190, 206};
	constexpr std::array<std::uint8_t, 3> night_haze{13, 17, 29};

	/// The six faces of the sky, +X, -X, +Y, -Y, +Z, -Z, in cube map directions (+Y is the
	/// zenith: the sky box swaps the world's y and z). `plain` paints a flat grey sky.
	std::array<RgbaImage, 6> sky_faces(std::uint32_t size, bool plain);
	/// The night sky in the same directions: stars, a moon, the night haze below the horizon.
	std::array<RgbaImage, 6> night_sky_faces(std::uint32_t size);

	/// Grass for the landscape: fine blades without patches, so that its repeats do not show.
	RgbaImage field_grass_texture(std::uint32_t size);
	/// Spans the whole landscape once: a tint around mid grey (red, green, blue; doubled by the
	/// shader) that makes fields lusher or drier, and in alpha how much of a second, larger
	/// look at the grass shows.
	RgbaImage landscape_texture(std::uint32_t size);
}
