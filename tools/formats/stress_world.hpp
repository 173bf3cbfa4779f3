#pragma once

#include "formats/map_writer.hpp"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace loamwick::formats::stress
{
	/// How large a stress world is: the demo world's village spread over more tiles, with
	/// exactly this many placed objects and lights.
	struct StressPlan
	{
		std::uint32_t tiles = 256;
		std::uint32_t objects = 20000;
		std::uint32_t lights = 500;
		std::uint32_t seed = 1;

		/// 256 × 256 tiles, 20 000 objects, 500 lights.
		static StressPlan medium() { return {}; }
		/// 1024 × 1024 tiles, 200 000 objects and the medium world's lights per tile (8 000).
		static StressPlan large() { return {1024, 200000, 8000, 1}; }
	};

	/// Where the stress map goes in the world's directory archive; the demo's own start map
	/// stays where it is.
	inline const std::string stress_map = "maps/stress.gvx";

	/// The demo world's start map at the plan's size, then topped up or thinned to the exact
	/// counts: missing lights come with their lamp posts, missing objects are rocks, bushes,
	/// ferns and trees scattered over dry ground, and thinning keeps every lamp post. The same
	/// plan always gives the same bytes.
	MapFile build_stress_map(const StressPlan &plan);

	struct StressSummary
	{
		std::uint32_t tiles = 0;
		std::uint32_t objects = 0;
		std::uint32_t lights = 0;
		std::uint64_t map_bytes = 0;
	};

	/// The complete demo world under root (its data, archives and one working directory per
	/// quality) with the stress map added to its directory archive.
	StressSummary write_stress_world(const std::filesystem::path &root, const StressPlan &plan);

	/// `loamwick-tool stress-world [--medium|--large] [--tiles N] [--objects N] [--lights N] DIR`:
	/// returns the exit code; usage and failures go to err.
	int run_stress_world_command(const std::vector<std::string> &arguments, std::ostream &out,
		std::ostream &err);
}
