// Choosing the lights of every sub-mesh of a world laid out like the medium stress world: 256 ×
// 256 floor tiles of 3 units (768 × 768), 20 000 placed objects of two to five sub-meshes turned
// about z, 500 lamp lights of finite reach over the whole area and the sun. One pass selects the
// lights of all 119 000 sub-meshes through the objects, as the scene does after a switch between
// day and night. "night": the lamps on and the sun off; "day": only the sun; "switch":
// the whole switch to night (enabling, re-indexing the lamps, the pass); "query only": the sphere
// tree's frustum query of every sub-mesh box, the part of a night pass that is not the selection's.
#include "loamwick/image/material_surface.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/mesh/vertex_element_util.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/scene/light_buffer.hpp"
#include "loamwick/scene/light_manager.hpp"
#include "loamwick/scene/object.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/simple_material.hpp"
#include "loamwick/spatial/abstract_rstar_tree.hpp"
#include "scene/code_resources.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace loamwick;

namespace
{
	constexpr int tiles_per_side = 256;
	constexpr float tile_size = 3.0f;
	constexpr float world_size = tiles_per_side * tile_size;
	constexpr int object_count = 20000;
	constexpr int lamp_count = 500;

	MaterialSurface surface(float specular)
	{
		MaterialSurface result;
		result.set_ambient(Vec4(1, 1, 1, 1));
		result.set_diffuse(Vec4(1, 1, 1, 1));
		result.set_specular(Vec4(specular, specular, specular, 1));
		return result;
	}

	class World : public test::CodeResources
	{
	public:
		World()
		{
			const std::pair<const wchar_t *, float> kinds[] = {
				{L"grass", 0.0f}, {L"sand", 0.0f}, {L"bark", 0.0f}, {L"leaves", 0.25f},
				{L"wall", 0.0f}, {L"roof", 0.25f}, {L"stone", 0.15f}, {L"metal", 0.9f}};
			for (const auto &[name, specular] : kinds)
			{
				add_material(name, surface(specular));
			}
			add_mesh(L"floor", {{{Vec3(0, -1.5f, 0), Vec3(0, 1.5f, 3)}, L"grass"}});
			add_mesh(L"sand floor", {{{Vec3(0, -1.5f, 0), Vec3(0, 1.5f, 3)}, L"sand"}});
			add_mesh(L"tree", {{{Vec3(-0.2f, -0.2f, 0), Vec3(0.2f, 0.2f, 2)}, L"bark"},
								  {{Vec3(-1.5f, -1.5f, 1.5f), Vec3(1.5f, 1.5f, 6)}, L"leaves"},
								  {{Vec3(-1, -1, 4), Vec3(1, 1, 7)}, L"leaves"}});
			add_mesh(L"house", {{{Vec3(-3, -2, 0), Vec3(3, 2, 3)}, L"wall"},
								   {{Vec3(-3.2f, -2.2f, 3), Vec3(3.2f, 2.2f, 5)}, L"roof"}});
			add_mesh(L"rock", {{{Vec3(-0.8f, -0.6f, 0), Vec3(0.8f, 0.6f, 0.9f)}, L"stone"},
								  {{Vec3(-0.5f, -0.5f, 0), Vec3(0.5f, 0.5f, 0.4f)}, L"grass"}});
			add_mesh(L"lamp post",
				{{{Vec3(-0.1f, -0.1f, 0), Vec3(0.1f, 0.1f, 3.3f)}, L"metal"},
					{{Vec3(-0.3f, -0.3f, 3.2f), Vec3(0.3f, 0.3f, 3.7f)}, L"metal"},
					{{Vec3(-0.4f, -0.4f, 0), Vec3(0.4f, 0.4f, 0.3f)}, L"stone"},
					{{Vec3(-0.3f, -0.3f, 3.6f), Vec3(0.3f, 0.3f, 3.8f)}, L"roof"},
					{{Vec3(-0.2f, -0.2f, 3.3f), Vec3(0.2f, 0.2f, 3.5f)}, L"leaves"}});

			std::mt19937 random(12);
			std::uniform_real_distribution<float> anywhere(0.0f, world_size);
			std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
			std::uniform_int_distribution<int> kind(0, 9);
			for (int x = 0; x < tiles_per_side; ++x)
			{
				for (int y = 0; y < tiles_per_side; ++y)
				{
					// As the map loader places a tile: its local x axis is the world's up.
					add(kind(random) == 0 ? L"sand floor" : L"floor",
						{0, 0, 1, tile_size * x, 0, -1, 0, tile_size * y + 1.5f, 1, 0, 0, 0});
				}
			}
			for (int i = 0; i < lamp_count; ++i)
			{
				const Vec3 at(anywhere(random), anywhere(random), 0.0f);
				add(L"lamp post", turned(turn(random), at));
				const auto lamp = lights.add_light();
				lamp->set_position(Vec4(at.x, at.y, 3.45f, 1));
				lamp->set_ambient(Vec4(0, 0, 0, 0));
				lamp->set_diffuse(Vec4(1.0f, 0.76f, 0.44f, 0));
				lamp->set_specular(Vec4(0, 0, 0, 0));
				lamp->set_attenuation(Vec4(0.1f, 0.147f, 0.147f, 0));
				lamps.push_back(lamp);
			}
			const wchar_t *placed[] = {L"tree", L"tree", L"tree", L"house", L"rock", L"rock"};
			for (int i = lamp_count; i < object_count; ++i)
			{
				add(placed[static_cast<std::size_t>(kind(random)) % 6],
					turned(turn(random), Vec3(anywhere(random), anywhere(random), 0.0f)));
			}
			sun = lights.add_light();
			sun->set_position(Vec4(0, 10, 20, 0));
			sun->set_ambient(Vec4(0.2f, 0.2f, 0.2f, 0));
			lights.update();
			for (const auto &object : objects)
			{
				sub_meshes += object->get_light_buffers().size();
			}
		}

		/// The lamps on and the sun off (night), or the other way round, re-indexed.
		void switch_to(bool night)
		{
			for (const auto &lamp : lamps)
			{
				lamp->set_enabled(night);
			}
			sun->set_enabled(!night);
			lights.update();
		}

		void select_all()
		{
			for (const auto &object : objects)
			{
				object->select_lights(lights);
			}
		}

		LightManager lights;
		std::vector<std::shared_ptr<Object>> objects;
		std::vector<LightManager::LightPtr> lamps;
		LightManager::LightPtr sun;
		std::size_t sub_meshes = 0;

	private:
		static Object::Transform turned(float angle, const Vec3 &at)
		{
			const float c = std::cos(angle);
			const float s = std::sin(angle);
			return {c, -s, 0, at.x, s, c, 0, at.y, 0, 0, 1, at.z};
		}

		void add(const std::wstring &mesh, const Object::Transform &transform)
		{
			auto object = std::make_shared<Object>(static_cast<std::uint32_t>(objects.size()));
			object->set_mesh(mesh, context);
			object->set_transform(transform);
			objects.push_back(std::move(object));
		}
	};

	World &world()
	{
		static World instance;
		return instance;
	}

	void report(benchmark::State &state, const World &w)
	{
		state.counters["sub_meshes"] = static_cast<double>(w.sub_meshes);
		// Seconds per billion sub-meshes: nanoseconds per sub-mesh.
		state.counters["ns_per_sub_mesh"] =
			benchmark::Counter(static_cast<double>(w.sub_meshes) / 1e9,
				benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}

	void BM_SelectionPass(benchmark::State &state)
	{
		World &w = world();
		w.switch_to(state.range(0) != 0);
		for (auto _ : state)
		{
			w.select_all();
		}
		report(state, w);
	}
	BENCHMARK(BM_SelectionPass)->ArgName("night")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

	void BM_SwitchToNight(benchmark::State &state)
	{
		World &w = world();
		for (auto _ : state)
		{
			state.PauseTiming();
			w.switch_to(false);
			w.select_all();
			state.ResumeTiming();
			w.switch_to(true);
			w.select_all();
		}
		report(state, w);
	}
	BENCHMARK(BM_SwitchToNight)->Unit(benchmark::kMillisecond);

	void BM_QueryOnly(benchmark::State &state)
	{
		World &w = world();
		w.switch_to(true);
		std::vector<std::uint32_t> ids;
		// A query writes only the tree's plane caches, which change no result.
		auto &tree = const_cast<AbstractRStarTree &>(w.lights.get_light_index());
		std::size_t found = 0;
		for (auto _ : state)
		{
			for (const auto &object : w.objects)
			{
				const auto &subs = object->get_mesh()->get_sub_meshes();
				for (const auto &sub_mesh : subs)
				{
					ids.clear();
					tree.intersect_frustum(
						LightManager::box_frustum(sub_mesh.bounding_box, object->get_transform()),
						ids);
					found += ids.size();
				}
			}
		}
		report(state, w);
		state.counters["candidates_per_sub_mesh"] = static_cast<double>(found)
			/ static_cast<double>(state.iterations()) / static_cast<double>(w.sub_meshes);
	}
	BENCHMARK(BM_QueryOnly)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
