#pragma once

#include "formats/dds_writer.hpp"
#include "formats/demo_map.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace loamwick::formats::demo
{
	/// What `write_demo_world` builds: the full world, or a small one with the same resources at a
	/// fraction of the size (for tests).
	struct DemoOptions
	{
		bool small = false;

		MapPlan map_plan() const { return small ? MapPlan::small() : MapPlan::full(); }
		std::uint32_t texture_size() const { return small ? 64 : 256; }
		std::uint32_t sky_size() const { return small ? 32 : 256; }
		/// Even, so that its rows of two-byte texels need no padding; 257 pixels make 4 patches.
		std::uint32_t height_map_size() const { return small ? 130 : 258; }
	};

	/// The directories and files of a demo world, relative to its root.
	namespace layout
	{
		/// The directory archive.
		inline const std::string data = "data";
		/// The zip archive listed after it, whose files win.
		inline const std::string update_zip = "update.zip";
		/// One working directory per material quality, each with its config.xml.
		inline const std::vector<std::string> qualities = {"low", "medium", "high"};
		inline const std::string start_map = "maps/startmap.gvx";
		inline const std::string height_map = "terrain/map.dds";
	}

	struct DemoSummary
	{
		std::uint32_t map_width = 0;
		std::uint32_t map_height = 0;
		std::map<std::uint8_t, std::uint32_t> tiles;
		std::map<std::string, std::uint32_t> objects;
		std::uint32_t object_count = 0;
		std::uint32_t light_count = 0;
		/// Vertices that static instancing would merge per material (one cell holds the map).
		std::map<std::string, std::uint32_t> merged_vertices;
		std::uint32_t height_map_size = 0;
		/// Files written, relative to the root, with their sizes.
		std::map<std::string, std::uint64_t> files;
		/// Names the zip archive holds; those also in the directory archive are overridden.
		std::vector<std::string> zip_entries;
	};

	/// Writes a complete demo world under root (created if needed, files replaced).
	DemoSummary write_demo_world(const std::filesystem::path &root, const DemoOptions &options);

	/// The height of the landscape's water in world units (the terrain scales heights by 32).
	constexpr float landscape_water_level = 1.5f;

	/// Heights (red) and water (alpha) of the landscape, size × size texels: hills and ridges, a
	/// river valley whose bed lies below the water level, and a plain along the rim that the
	/// ground beyond it continues.
	RgbaImage height_map_image(std::uint32_t size);
}
