// Picking on the stress worlds: 1 000 picks at random pixels, 100 from each of 10 camera poses
// along the flight loamwick-bench flies, with the scene's pick (object index, then the
// candidates' triangles) and with a scan over every triangle of every object the camera sees
// (the main pass's list), which needs no index. Before timing, every pixel is picked both ways
// and the answers must agree: the same object, or none, at the same distance.
//
//   pick_bench [--worlds DIR] [Google Benchmark flags]
//
// DIR holds stress-256 and stress-1024 as `loamwick-tool stress-world --medium|--large` writes
// them (scripts/bench.sh puts them in BUILD/bench-worlds); without it the worlds are written
// into a temporary directory first. The stress-256 world is also loaded with static instancing
// (the viewer's F3), where picks hit the merged objects.
#include "camera_path.hpp"
#include "formats/stress_world.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/mesh/mesh.hpp"
#include "loamwick/mesh/mesh_triangle_cache.hpp"
#include "loamwick/spatial/ray.hpp"
#include "loamwick/world/world_scene.hpp"
#include "support/egl_context.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace loamwick;

namespace
{
	constexpr int width = 1024;
	constexpr int height = 768;
	constexpr float near_distance = 1.0f;
	constexpr float far_distance = 2500.0f;
	constexpr std::uint32_t poses = 10;
	constexpr std::uint32_t pixels_per_pose = 100;

	struct Pixel
	{
		int x;
		int y;
	};

	/// What a pick found: the object's id and the distance, or none.
	struct Answer
	{
		bool hit = false;
		std::uint32_t id = 0;
		float distance = 0.0f;
	};

	/// One loaded world with its camera poses and pixels.
	struct World
	{
		std::string name;
		std::unique_ptr<WorldScene> scene;
		std::vector<Mat4> views;
		/// pixels[pose] are picked from views[pose].
		std::vector<std::vector<Pixel>> pixels;
		/// For the scan: read once, as the scene reads its own.
		MeshTriangleCache triangles;
		std::uint32_t disagreements = 0;
		std::uint32_t hits = 0;
		double visible_per_pose = 0.0;
	};

	/// The camera of a pose, as the viewer hands it to the scene.
	void look_from(World &world, std::uint32_t pose)
	{
		glMatrixMode(GL_MODELVIEW);
		gl::glLoadTransposeMatrixf(world.views[pose].data());
		world.scene->update_camera();
	}

	/// The ray of Scene::pick through the pixel's centre, from the near to the far plane.
	Ray pixel_ray(const Scene &scene, const Pixel &p, float &length)
	{
		const Mat4 inverse = (scene.get_projection() * scene.get_view()).inverse();
		const float x = 2.0f * (static_cast<float>(p.x) + 0.5f) / static_cast<float>(width) - 1.0f;
		const float y = 1.0f - 2.0f * (static_cast<float>(p.y) + 0.5f) / static_cast<float>(height);
		const Vec4 near = inverse * Vec4(x, y, -1.0f, 1.0f);
		const Vec4 far = inverse * Vec4(x, y, 1.0f, 1.0f);
		const Vec3 from = near.xyz() / near.w;
		const Vec3 span = far.xyz() / far.w - from;
		length = span.length();
		return Ray(from, span / length);
	}

	Answer tree_pick(const World &world, const Pixel &p)
	{
		const auto result = world.scene->pick(p.x, p.y);
		return result ? Answer{true, result->object->get_id(), result->distance} : Answer{};
	}

	/// Every triangle of every visible object of the main pass's list, nearest by distance and
	/// then by id, as the scene's pick orders ties.
	Answer scan_pick(World &world, const Pixel &p)
	{
		float length = 0.0f;
		const Ray ray = pixel_ray(*world.scene, p, length);
		Answer best;
		float limit = length;
		for (const auto &object : world.scene->get_visible_objects())
		{
			if (!object->is_visible() || !object->get_mesh())
			{
				continue;
			}
			const MeshTriangles &triangles = world.triangles.get(object->get_mesh());
			for (std::size_t part = 0; part < triangles.get_parts().size(); ++part)
			{
				const float distance = triangles.nearest_hit_in_part(ray, object->get_transform(),
					part, limit);
				if (!(distance <= limit))
				{
					continue;
				}
				if (!best.hit || distance < best.distance || object->get_id() < best.id)
				{
					best = {true, object->get_id(), distance};
					limit = distance;
				}
			}
		}
		return best;
	}

	bool agree(const Answer &a, const Answer &b)
	{
		if (a.hit != b.hit)
		{
			return false;
		}
		return !a.hit
			|| (a.id == b.id
				&& std::abs(a.distance - b.distance) <= 1e-5f * std::max(1.0f, a.distance));
	}

	std::unique_ptr<World> load_world(const std::string &name, const std::filesystem::path &root,
		bool static_instancing)
	{
		const auto original = std::filesystem::current_path();
		std::filesystem::current_path(root / "low");
		auto world = std::make_unique<World>();
		world->name = name;
		world->scene = std::make_unique<WorldScene>();
		WorldScene &scene = *world->scene;
		scene.load_configuration(L"config.xml");
		scene.set_projection(60.0f, width, height, near_distance, far_distance);
		scene.load_map(L"maps/stress.gvx", static_instancing);
		scene.set_daylight(true);
		std::filesystem::current_path(original);

		const AxisAlignedBox bounds = scene.get_bounding_box();
		const Vec3 size = bounds.max - bounds.min;
		const bench::CameraPath path((bounds.min + bounds.max) * 0.5f, std::max(size.x, size.y),
			poses);
		std::mt19937 rng(1);
		std::uniform_int_distribution<int> column(0, width - 1);
		std::uniform_int_distribution<int> row(0, height - 1);
		for (std::uint32_t pose = 0; pose < poses; ++pose)
		{
			world->views.push_back(bench::get_view_matrix(path.get_pose(pose)));
			std::vector<Pixel> pixels(pixels_per_pose);
			for (auto &p : pixels)
			{
				p = {column(rng), row(rng)};
			}
			world->pixels.push_back(pixels);
		}
		return world;
	}

	/// Both ways at every pixel, untimed; also warms both triangle caches.
	void compare(World &world)
	{
		for (std::uint32_t pose = 0; pose < poses; ++pose)
		{
			look_from(world, pose);
			world.visible_per_pose += static_cast<double>(world.scene->get_visible_objects().size()) / poses;
			for (const Pixel &p : world.pixels[pose])
			{
				const Answer tree = tree_pick(world, p);
				const Answer scan = scan_pick(world, p);
				world.hits += tree.hit;
				if (!agree(tree, scan))
				{
					++world.disagreements;
					std::fprintf(stderr,
						"%s pose %u pixel %d,%d: pick %s %u at %.6f, scan %s %u at %.6f\n",
						world.name.c_str(), pose, p.x, p.y, tree.hit ? "hit" : "missed", tree.id,
						tree.distance, scan.hit ? "hit" : "missed", scan.id, scan.distance);
				}
			}
		}
	}

	template <typename Pick>
	void run_picks(benchmark::State &state, World &world, Pick pick)
	{
		for (auto _ : state)
		{
			for (std::uint32_t pose = 0; pose < poses; ++pose)
			{
				state.PauseTiming();
				look_from(world, pose);
				state.ResumeTiming();
				for (const Pixel &p : world.pixels[pose])
				{
					benchmark::DoNotOptimize(pick(world, p));
				}
			}
		}
		const double picks = static_cast<double>(state.iterations()) * poses * pixels_per_pose;
		state.SetItemsProcessed(static_cast<std::int64_t>(picks));
		state.counters["us_per_pick"] =
			benchmark::Counter(picks * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
		state.counters["objects"] = static_cast<double>(world.scene->get_objects().size());
		state.counters["visible_per_pose"] = world.visible_per_pose;
		state.counters["hits"] = world.hits;
		state.counters["triangle_copies_kib"] =
			static_cast<double>(world.triangles.get_memory_size()) / 1024.0;
		state.counters["meshes_read"] = static_cast<double>(world.triangles.get_mesh_count());
		state.counters["disagreements"] = world.disagreements;
	}

	/// Keeps each run's time per pick and prints pick against scan per world at the end.
	class RatioReporter : public benchmark::ConsoleReporter
	{
	public:
		void ReportRuns(const std::vector<Run> &runs) override
		{
			ConsoleReporter::ReportRuns(runs);
			for (const auto &run : runs)
			{
				const auto found = run.counters.find("us_per_pick");
				const bool plain = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
				const bool median = run.aggregate_name == "median";
				if (found != run.counters.end() && (plain || median))
				{
					times[run.run_name.function_name] = found->second.value;
				}
			}
		}

		void print_table(const std::vector<std::unique_ptr<World>> &worlds) const
		{
			std::printf("\n| world | objects | visible per pose | pick µs | scan of the visible list µs "
						"| scan / pick | hits of 1000 | disagreements | meshes read | their copies KiB "
						"|\n|---|---|---|---|---|---|---|---|---|---|\n");
			for (const auto &world : worlds)
			{
				const auto pick = times.find("pick/" + world->name);
				const auto scan = times.find("scan/" + world->name);
				if (pick == times.end() || scan == times.end())
				{
					continue;
				}
				std::printf("| %s | %zu | %.0f | %.2f | %.1f | %.1f | %u | %u | %zu | %.0f |\n",
					world->name.c_str(), world->scene->get_objects().size(),
					world->visible_per_pose, pick->second, scan->second,
					scan->second / pick->second, world->hits, world->disagreements,
					world->triangles.get_mesh_count(),
					static_cast<double>(world->triangles.get_memory_size()) / 1024.0);
			}
		}

	private:
		std::map<std::string, double> times;
	};
}

int main(int argc, char **argv)
{
	std::optional<std::filesystem::path> worlds_dir;
	std::vector<char *> rest{argv[0]};
	for (int i = 1; i < argc; ++i)
	{
		if (std::string(argv[i]) == "--worlds" && i + 1 < argc)
		{
			worlds_dir = argv[++i];
		}
		else
		{
			rest.push_back(argv[i]);
		}
	}
	int rest_count = static_cast<int>(rest.size());
	benchmark::Initialize(&rest_count, rest.data());
	if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data()))
	{
		return 1;
	}

	std::filesystem::path written;
	if (!worlds_dir)
	{
		written = std::filesystem::temp_directory_path() / ("pick-bench-" + std::to_string(::getpid()));
		formats::stress::write_stress_world(written / "stress-256", formats::stress::StressPlan::medium());
		formats::stress::write_stress_world(written / "stress-1024", formats::stress::StressPlan::large());
		worlds_dir = written;
	}

	test::GlContext::get();
	init_opengl_extensions(&test::GlContext::get_proc_address);

	std::vector<std::unique_ptr<World>> worlds;
	worlds.push_back(load_world("stress-256", *worlds_dir / "stress-256", false));
	worlds.push_back(load_world("stress-256-F3", *worlds_dir / "stress-256", true));
	worlds.push_back(load_world("stress-1024", *worlds_dir / "stress-1024", false));
	std::uint32_t disagreements = 0;
	for (auto &world : worlds)
	{
		compare(*world);
		disagreements += world->disagreements;
		World *w = world.get();
		benchmark::RegisterBenchmark(("pick/" + w->name).c_str(),
			[w](benchmark::State &state) { run_picks(state, *w, tree_pick); })
			->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("scan/" + w->name).c_str(),
			[w](benchmark::State &state) { run_picks(state, *w, scan_pick); })
			->Unit(benchmark::kMillisecond);
	}

	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.print_table(worlds);
	benchmark::Shutdown();
	if (!written.empty())
	{
		std::error_code ignored;
		std::filesystem::remove_all(written, ignored);
	}
	if (disagreements != 0)
	{
		std::fprintf(stderr, "%u picks disagree with the scan\n", disagreements);
		return 1;
	}
	return 0;
}
