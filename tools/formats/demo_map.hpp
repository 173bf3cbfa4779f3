#pragma once

#include "formats/map_writer.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace loamwick::formats::demo
{
	/// Tile values of the start map.
	enum DemoTile : std::uint8_t
	{
		tile_water = 0,
		tile_grass = 1,
		tile_dirt = 2,
		tile_sand = 3,
		tile_paving = 4,
		tile_meadow = 5,
		tile_mud = 231,
		tile_marsh = 232
	};

	/// The mesh names that the map places (without the two characters the loader drops).
	namespace mesh_names
	{
		inline const std::string floor = "3dobjects/structures/wall1.q3d";
		inline const std::vector<std::string> pines = {"3dobjects/nature/pine1.q3d",
			"3dobjects/nature/pine2.q3d"};
		inline const std::vector<std::string> broadleaves = {"3dobjects/nature/oak1.q3d",
			"3dobjects/nature/oak2.q3d"};
		inline const std::vector<std::string> bushes = {"3dobjects/nature/bush1.q3d",
			"3dobjects/nature/bush2.q3d"};
		inline const std::vector<std::string> ferns = {"3dobjects/nature/fern1.q3d",
			"3dobjects/nature/fern2.q3d"};
		inline const std::vector<std::string> rocks = {"3dobjects/nature/rock1.q3d",
			"3dobjects/nature/rock2.q3d", "3dobjects/nature/rock3.q3d"};
		inline const std::vector<std::string> houses = {"3dobjects/structures/house1.q3d",
			"3dobjects/structures/house2.q3d", "3dobjects/structures/house3.q3d"};
		inline const std::string fence = "3dobjects/structures/fence.q3d";
		inline const std::string lamp_post = "3dobjects/structures/lamppost.q3d";
	}

	/// How much of everything the start map holds.
	struct MapPlan
	{
		std::uint32_t tiles = 64;
		std::uint32_t pines = 560;
		std::uint32_t broadleaves = 640;
		std::uint32_t bushes = 520;
		std::uint32_t ferns = 720;
		std::uint32_t rocks = 460;
		std::uint32_t houses = 48;
		std::uint32_t seed = 1;

		static MapPlan full() { return {}; }
		/// A 16 × 16 map with a hundred-odd objects: quick to load, for tests.
		static MapPlan small();
	};

	struct StartMap
	{
		MapFile file;
		/// Objects placed per mesh name.
		std::map<std::string, std::uint32_t> object_counts;
	};

	/// The village by the lake: ground, water, roads, houses, fields, forest and lamps, each lamp
	/// with its light. The same plan always gives the same bytes.
	StartMap build_start_map(const MapPlan &plan);
}
