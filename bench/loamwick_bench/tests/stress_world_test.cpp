/*
 * Checks the generated stress maps by writing them to bytes and reading those back with the
 * engine's own map loader, so that the generator, the writer and the reader have to agree. The
 * plans cover both thinning and adding, and a map without lights. Two further tests hold the
 * generator to its seed and the command line to its refusals.
 */
#include "formats/demo_map.hpp"
#include "formats/stress_world.hpp"

#include "loamwick/fs/data_source.hpp"
#include "loamwick/world/map_loader.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace loamwick::formats::stress
{
	namespace
	{
		/// The map as the engine's reader sees it.
		struct ReadBack
		{
			MapLoader::Header header;
			std::vector<MapLoader::ObjectRecord> objects;
		};

		ReadBack read_back(const std::string &bytes)
		{
			MapLoader loader(std::make_shared<MemorySource>(L"stress.gvx", L"", bytes));
			ReadBack result;
			result.header = loader.read_header();
			// The tiles are read but not kept: reading them shows that the loader takes them. The
			// header comes first because this call and the object reads need it.
			loader.read_tile_map(result.header);
			for (std::uint32_t i = 0; i < result.header.object_count; ++i)
			{
				result.objects.push_back(loader.read_object(result.header, i));
			}
			return result;
		}

		TEST(StressWorldTest, HasExactlyThePlannedCountsWhetherToppedUpOrThinned)
		{
			struct Case
			{
				const char *name;
				StressPlan plan;
			};
			// The demo's village at 32 tiles has some dozens of lamps: 3 lights thins them,
			// 400 tops them up; 100 objects thins the scattered things, 5000 adds to them.
			const Case cases[] = {
				{"thinned", {32, 100, 3, 1}},
				{"topped up", {32, 5000, 400, 2}},
				{"no lights", {16, 300, 0, 3}},
			};
			// The loader returns wide names, so the generator's narrow ones are widened character
			// by character, which is enough for plain ASCII paths.
			std::set<std::wstring> known_meshes;
			const auto add_known = [&](const std::string &name) {
				known_meshes.insert(std::wstring(name.begin(), name.end()));
			};
			using namespace demo::mesh_names;
			for (const auto *group : {&pines, &broadleaves, &bushes, &ferns, &rocks, &houses})
			{
				for (const auto &name : *group)
				{
					add_known(name);
				}
			}
			add_known(fence);
			add_known(lamp_post);
			for (const auto &c : cases)
			{
				SCOPED_TRACE(c.name);
				const MapFile map = build_stress_map(c.plan);
				const ReadBack read = read_back(write_map(map));
				EXPECT_EQ(read.header.width, c.plan.tiles);
				EXPECT_EQ(read.header.height, c.plan.tiles);
				EXPECT_EQ(read.header.object_count, c.plan.objects);
				EXPECT_EQ(read.header.light_count, c.plan.lights);
				std::uint32_t posts = 0;
				for (const auto &object : read.objects)
				{
					EXPECT_TRUE(known_meshes.contains(object.mesh_name)) << object.mesh_name;
					EXPECT_GE(object.position.x, 0.0f);
					// A tile is 3 units wide, so a map of 32 tiles ends at 96; objects may stand
					// right on the edge.
					EXPECT_LE(object.position.x, 3.0f * c.plan.tiles);
					EXPECT_GE(object.position.y, 0.0f);
					EXPECT_LE(object.position.y, 3.0f * c.plan.tiles);
					posts += object.mesh_name == L"3dobjects/structures/lamppost.q3d" ? 1 : 0;
				}
				// Every light keeps a lamp post while there is room for one.
				EXPECT_GE(posts, std::min(c.plan.lights, c.plan.objects));
			}
		}

		TEST(StressWorldTest, SamePlanSameBytes)
		{
			const StressPlan plan{48, 2000, 80, 5};
			// The map is built twice from scratch, so any state left over from the first build, or
			// any order that isn't fixed, would show as differing bytes.
			EXPECT_EQ(write_map(build_stress_map(plan)), write_map(build_stress_map(plan)));
			StressPlan other = plan;
			other.seed = 6;
			EXPECT_NE(write_map(build_stress_map(plan)), write_map(build_stress_map(other)));
		}

		TEST(StressWorldTest, CommandRefusesBadArguments)
		{
			// In turn: no directory, a tile count that is no number, a count of zero, an unknown
			// option, and two directories.
			const std::vector<std::vector<std::string>> bad{{}, {"--tiles", "x", "dir"},
				{"--tiles", "0", "dir"}, {"--colour", "dir"}, {"one", "two"}};
			for (const auto &arguments : bad)
			{
				std::ostringstream out;
				std::ostringstream err;
				// A refusal returns 2 and puts the usage on the error stream alone, leaving the
				// normal output empty.
				EXPECT_EQ(run_stress_world_command(arguments, out, err), 2);
				EXPECT_NE(err.str().find("usage: loamwick-tool stress-world"), std::string::npos);
				EXPECT_TRUE(out.str().empty());
			}
		}
	}
}
