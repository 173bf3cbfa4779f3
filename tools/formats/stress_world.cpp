/*
 * Builds a large map for load testing by scaling up the demo's map plan, then correcting the
 * result to the exact numbers of lights and objects asked for. The command parses its options into
 * a plan, writes the ordinary demo world and adds the map beside its data. Correction happens in a
 * fixed order, lights before objects, because each added light brings a lamp post that counts as
 * an object. The same random generator runs through both steps.
 */
#include "formats/stress_world.hpp"

#include "formats/demo_map.hpp"
#include "formats/demo_meshes.hpp"
#include "formats/demo_world.hpp"
#include "formats/noise.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace loamwick::formats::stress
{
	namespace
	{
		constexpr float tile_size = 3.0f;

		// Posts are recognised by comparing with this exact string, so an object spelled
		// differently is thinned like any other.
		const std::string lamp_post_name = "./" + demo::mesh_names::lamp_post;

		/// The demo's mix of small things, by weight, for topping up a map.
		std::vector<std::string> scatter_names()
		{
			using namespace demo::mesh_names;
			// Each name goes in once, so under a uniform pick a group's weight is its number of
			// meshes. Houses are not among them.
			std::vector<std::string> names;
			for (const auto *group : {&rocks, &bushes, &ferns, &pines, &broadleaves})
			{
				for (const auto &name : *group)
				{
					names.push_back("./" + name);
				}
			}
			return names;
		}

		/// The demo plan with every kind of object scaled so that the total comes near the goal.
		demo::MapPlan scaled_plan(const StressPlan &plan)
		{
			demo::MapPlan map_plan = demo::MapPlan::full();
			const double total = map_plan.pines + map_plan.broadleaves + map_plan.bushes +
				map_plan.ferns + map_plan.rocks + map_plan.houses;
			// Each kind is rounded by itself, so the sum may miss the goal by a few: with f = 2.5,
			// a count of 3 becomes 8. Filler::fit_objects makes up the difference.
			const double f = plan.objects / total;
			const auto scale = [f](std::uint32_t count) {
				return static_cast<std::uint32_t>(std::lround(count * f));
			};
			map_plan.tiles = plan.tiles;
			map_plan.pines = scale(map_plan.pines);
			map_plan.broadleaves = scale(map_plan.broadleaves);
			map_plan.bushes = scale(map_plan.bushes);
			map_plan.ferns = scale(map_plan.ferns);
			map_plan.rocks = scale(map_plan.rocks);
			map_plan.houses = scale(map_plan.houses);
			map_plan.seed = plan.seed;
			return map_plan;
		}

		// Works directly on the caller's map, which must outlive it, and keeps one generator whose
		// state carries over from call to call.
		class Filler
		{
		public:
			Filler(MapFile &map, std::uint32_t seed) : map(map), random(seed * 104729u + 7u) {}

			/// A point on a tile that is neither water nor missing, with the tile's ground height.
			Vec3 dry_point()
			{
				// Draws until a tile qualifies, so the map needs a full grid with at least one
				// tile that is neither water nor 255.
				for (;;)
				{
					const std::uint32_t x = random.below(map.width);
					const std::uint32_t y = random.below(map.height);
					const std::uint8_t t = map.tiles[static_cast<std::size_t>(y) * map.width + x];
					if (t == demo::tile_water || t == 255)
					{
						continue;
					}
					// Braces evaluate left to right, which fixes that the x offset is drawn before
					// the y offset. A draw of 0.5 on column 10 gives x = 31.5.
					return {(static_cast<float>(x) + random.uniform()) * tile_size,
						(static_cast<float>(y) + random.uniform()) * tile_size,
						t >= demo::tile_mud ? -0.25f : 0.0f};
				}
			}

			void add_object(const std::string &name, const Vec3 &position)
			{
				MapObject object;
				object.name = name;
				object.position = position;
				object.rotation = {0.0f, 0.0f, random.uniform(0.0f, 360.0f)};
				map.objects.push_back(object);
			}

			// Leaves exactly `wanted` lights. Surplus ones are dropped evenly, but their posts
			// stay in the object list; each missing one is added together with a post at the same
			// x and y.
			void fit_lights(std::uint32_t wanted)
			{
				if (map.lights.size() > wanted)
				{
					map.lights = spread_subset(map.lights, wanted);
				}
				while (map.lights.size() < wanted)
				{
					const Vec3 p = dry_point();
					add_object(lamp_post_name, p);
					MapLight light;
					light.position = {p.x, p.y, p.z + demo::lamp_light_height};
					light.colour = {3.4f, 2.6f, 1.5f};
					map.lights.push_back(light);
				}
			}

			// Leaves exactly `wanted` objects, whether the map starts above or below that number.
			// It has to run after fit_lights, which may add posts.
			void fit_objects(std::uint32_t wanted)
			{
				if (map.objects.size() > wanted)
				{
					thin_objects(wanted);
				}
				const std::vector<std::string> names = scatter_names();
				while (map.objects.size() < wanted)
				{
					add_object(names[random.below(static_cast<std::uint32_t>(names.size()))],
						dry_point());
				}
			}

		private:
			template <typename T>
			static std::vector<T> spread_subset(const std::vector<T> &all, std::size_t count)
			{
				std::vector<T> kept;
				kept.reserve(count);
				for (std::size_t i = 0; i < count; ++i)
				{
					// Steps evenly through the list: 4 of 10 items are those at 0, 2, 5 and 7.
					// Count must not exceed the size, or items repeat; a count of 0 never reaches
					// the division.
					kept.push_back(all[i * all.size() / count]);
				}
				return kept;
			}

			/// Drops objects evenly over the list, lamp posts last, so every kept light keeps
			/// its post as long as there is room.
			void thin_objects(std::uint32_t wanted)
			{
				std::vector<MapObject> posts;
				std::vector<MapObject> others;
				for (const MapObject &object : map.objects)
				{
					(object.name == lamp_post_name ? posts : others).push_back(object);
				}
				// With 10 posts and 90 others, a goal of 40 keeps all posts and 30 others, while a
				// goal of 8 keeps 8 posts and nothing else. Since the goal is below the total, the
				// others always suffice for the remainder.
				const std::size_t kept_posts = std::min<std::size_t>(posts.size(), wanted);
				map.objects = spread_subset(posts, kept_posts);
				const std::vector<MapObject> kept = spread_subset(others, wanted - kept_posts);
				map.objects.insert(map.objects.end(), kept.begin(), kept.end());
			}

			MapFile &map;
			Random random;
		};

		std::uint32_t parse_count(const std::string &option, const std::string &text)
		{
			std::uint32_t value = 0;
			const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
			// The whole text must be digits: from_chars stops at the x of "12x", leaving `end`
			// short, and it reports an error for "-1", an empty text or a number past 32 bits.
			if (error != std::errc{} || end != text.data() + text.size())
			{
				throw std::invalid_argument(option + " needs a whole number, not '" + text + "'");
			}
			return value;
		}

		const char *const usage =
			"usage: loamwick-tool stress-world [--medium|--large] [--tiles N] [--objects N]\n"
			"                                  [--lights N] [--seed N] DIR\n"
			"           writes the demo world into DIR with a large map, maps/stress.gvx:\n"
			"           --medium (default) 256 x 256 tiles, 20000 objects, 500 lights;\n"
			"           --large 1024 x 1024 tiles, 200000 objects, 8000 lights\n";
	}

	MapFile build_stress_map(const StressPlan &plan)
	{
		if (plan.tiles == 0)
		{
			throw std::invalid_argument("a stress world needs at least one tile");
		}
		MapFile map = demo::build_start_map(scaled_plan(plan)).file;
		// The filler holds a reference to `map`, so both calls change the map that is returned.
		Filler filler(map, plan.seed);
		filler.fit_lights(plan.lights);
		filler.fit_objects(plan.objects);
		return map;
	}

	StressSummary write_stress_world(const std::filesystem::path &root, const StressPlan &plan)
	{
		demo::write_demo_world(root, demo::DemoOptions{});
		const MapFile map = build_stress_map(plan);
		const std::filesystem::path path = root / demo::layout::data / stress_map;
		std::filesystem::create_directories(path.parent_path());
		write_map_file(path, map);
		StressSummary summary;
		summary.tiles = map.width * map.height;
		summary.objects = static_cast<std::uint32_t>(map.objects.size());
		summary.lights = static_cast<std::uint32_t>(map.lights.size());
		// Read back from disk, which works because write_map_file has closed its stream by the
		// time it returns.
		summary.map_bytes = std::filesystem::file_size(path);
		return summary;
	}

	// Returns 0 on success and 2 for bad arguments. Only parsing is inside the try block, so
	// exceptions from writing the world reach the caller.
	int run_stress_world_command(const std::vector<std::string> &arguments, std::ostream &out,
		std::ostream &err)
	{
		StressPlan plan = StressPlan::medium();
		std::string dir;
		try
		{
			for (std::size_t i = 0; i < arguments.size(); ++i)
			{
				const std::string &argument = arguments[i];
				// An option that lacks its value matches none of the branches that need one and
				// ends up reported as unknown.
				const bool has_value = i + 1 < arguments.size();
				if (argument == "--medium")
				{
					// A preset replaces the whole plan, so it must come before the options that
					// adjust it: "--tiles 64 --large" loses the 64, "--large --tiles 64" keeps it.
					plan = StressPlan::medium();
				}
				else if (argument == "--large")
				{
					plan = StressPlan::large();
				}
				else if (has_value && argument == "--tiles")
				{
					plan.tiles = parse_count(argument, arguments[++i]);
				}
				else if (has_value && argument == "--objects")
				{
					plan.objects = parse_count(argument, arguments[++i]);
				}
				else if (has_value && argument == "--lights")
				{
					plan.lights = parse_count(argument, arguments[++i]);
				}
				else if (has_value && argument == "--seed")
				{
					plan.seed = parse_count(argument, arguments[++i]);
				}
				else if (dir.empty() && !argument.starts_with("--"))
				{
					dir = argument;
				}
				else
				{
					throw std::invalid_argument("unknown argument '" + argument + "'");
				}
			}
			// Checked before any writing starts, because write_stress_world puts the demo world on
			// disk before build_stress_map would refuse zero tiles.
			if (dir.empty() || plan.tiles == 0)
			{
				throw std::invalid_argument(dir.empty() ? "no directory given" : "--tiles 0");
			}
		}
		catch (const std::invalid_argument &e)
		{
			err << "loamwick-tool stress-world: " << e.what() << "\n" << usage;
			return 2;
		}
		const auto start = std::chrono::steady_clock::now();
		const StressSummary summary = write_stress_world(dir, plan);
		const double seconds =
			std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		out << "Stress world in " << dir << ": " << plan.tiles << " x " << plan.tiles << " tiles, "
			<< summary.objects << " objects, " << summary.lights << " lights in " << stress_map
			<< " (" << summary.map_bytes / 1024 << " KiB), in " << seconds << " s.\n";
		return 0;
	}
}
