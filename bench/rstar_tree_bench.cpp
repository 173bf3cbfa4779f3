// The two spatial indexes side by side with a plain scan of all elements and with Boost.Geometry's
// rtree (rstar<8>): one-by-one insertion, removal of every element, a box query returning about
// 1 %, a sphere query of about the same reach, and the view frustum of the viewer's orbit camera
// moving over the area. Box elements are object-sized, sphere elements light-sized. Each
// benchmark runs three times; after the usual report the program prints a table of the median
// times as ratios (greater than 1: the engine's tree is faster), the scan first: it answers every
// query exactly as the tree does, with the same tests. Boost's frustum query classifies the boxes
// its nodes store, as the engine's tree classifies its own. Apart from the table, the engine's
// tree removes and moves 100 000 elements that all lie at one spot, against as many spread out.
#include "loamwick/core/mat4.hpp"
#include "loamwick/scene/frustum_from_matrix.hpp"
#include "loamwick/spatial/abstract_rstar_tree.hpp"
#include "loamwick/spatial/rstar_tree.hpp"

#include <benchmark/benchmark.h>
// g++ 12 sees Boost's R* subtree choice index past a fixed array it sizes at run time, for values
// of some sizes; the indexes stay in bounds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#include <boost/geometry.hpp>
#include <boost/geometry/index/detail/rtree/utilities/view.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace loamwick;

namespace
{
	namespace bg = boost::geometry;
	namespace bgi = boost::geometry::index;

	constexpr float world_size = 4096.0f;
	constexpr std::size_t query_count = 256;

	struct Camera
	{
		Frustum frustum;
	};

	template <unsigned Type>
	using VolumeOf = std::conditional_t<Type == 0, AxisAlignedBox, BoundingSphere>;
	using Ids = std::vector<std::uint32_t>;

	/// Everything one size needs, made once and shared by the three indexes.
	template <unsigned Type>
	struct Dataset
	{
		std::vector<VolumeOf<Type>> volumes; // element id = position
		std::vector<std::uint32_t> removal_order;
		std::vector<AxisAlignedBox> box_queries;
		std::vector<BoundingSphere> sphere_queries;
		std::vector<Camera> cameras;
	};

	/// The viewer's camera: 60° field of view at 1024 × 768, near 1, far 2500, tilted 30° and
	/// e^5 away from the point it looks at (the values the viewer's centring key sets).
	Camera orbit_camera(const Vec3 &looked_at, float heading_degrees)
	{
		constexpr float degrees = 3.14159265f / 180.0f;
		const float aspect = 1024.0f / 768.0f, near_plane = 1.0f, far_plane = 2500.0f;
		const float m = 1.0f / std::tan(60.0f * 3.14159265f / 360.0f);
		Mat4 projection;
		projection(0, 0) = m / aspect;
		projection(1, 1) = m;
		projection(2, 2) = (near_plane + far_plane) / (near_plane - far_plane);
		projection(2, 3) = 2.0f * near_plane * far_plane / (near_plane - far_plane);
		projection(3, 2) = -1.0f;
		const Mat4 view = Mat4::translation(Vec3(0, 0, -std::exp(5.0f)))
			* Mat4::rotation(-30.0f * degrees, Vec3(1, 0, 0))
			* Mat4::rotation(-heading_degrees * degrees, Vec3(0, 0, 1))
			* Mat4::translation(-looked_at);
		return Camera{frustum_from_matrix(projection * view)};
	}

	template <unsigned Type>
	const Dataset<Type> &dataset(std::size_t size)
	{
		static std::map<std::size_t, Dataset<Type>> made;
		auto found = made.find(size);
		if (found != made.end())
		{
			return found->second;
		}
		Dataset<Type> &d = made[size];
		std::mt19937 rng(static_cast<unsigned>(size) * 2 + Type);
		auto uniform = [&](float lo, float hi)
		{
			return std::uniform_real_distribution<float>(lo, hi)(rng);
		};
		d.volumes.reserve(size);
		for (std::size_t i = 0; i < size; ++i)
		{
			if constexpr (Type == 0)
			{
				// Objects: half a unit to four units across, up to eight high, on the ground.
				const Vec3 min(uniform(0, world_size), uniform(0, world_size), uniform(0, 8));
				const Vec3 size(uniform(0.5f, 4), uniform(0.5f, 4), uniform(0.5f, 8));
				d.volumes.emplace_back(min, min + size);
			}
			else
			{
				// Lights: reaches of 2 to 28 units around points up to 16 above the ground.
				const Vec3 center(uniform(0, world_size), uniform(0, world_size), uniform(0, 16));
				d.volumes.emplace_back(center, uniform(2, 28));
			}
		}
		d.removal_order.resize(size);
		for (std::uint32_t i = 0; i < size; ++i)
		{
			d.removal_order[i] = i;
		}
		std::shuffle(d.removal_order.begin(), d.removal_order.end(), rng);
		// A tenth of the area along both axes is a hundredth of it; the sphere covers as much.
		const float side = world_size * 0.1f;
		const float radius = world_size * 0.1f / std::sqrt(3.14159265f);
		for (std::size_t i = 0; i < query_count; ++i)
		{
			const Vec3 corner(uniform(0, world_size - side), uniform(0, world_size - side), -8);
			d.box_queries.emplace_back(corner, corner + Vec3(side, side, 40));
			const float x = uniform(radius, world_size - radius);
			d.sphere_queries.emplace_back(Vec3(x, uniform(radius, world_size - radius), 4), radius);
		}
		// The camera circles the middle of the area, turning as it goes.
		for (std::size_t i = 0; i < query_count; ++i)
		{
			const float angle = 6.2831853f * static_cast<float>(i) / query_count;
			const Vec3 looked_at(world_size / 2 + 1000 * std::cos(angle),
				world_size / 2 + 1000 * std::sin(angle), 0);
			d.cameras.push_back(orbit_camera(looked_at, 90.0f + angle * 57.29578f));
		}
		return d;
	}

	/// The engine's tree, through its abstract interface as the scene and the lights use it.
	template <unsigned Type>
	struct EngineIndex
	{
		std::shared_ptr<AbstractRStarTree> tree = AbstractRStarTree::create(Type);

		void insert(const Dataset<Type> &d, std::uint32_t id) { tree->add(d.volumes[id], id); }
		void remove(const Dataset<Type> &d, std::uint32_t id) { tree->remove(d.volumes[id], id); }
		void box_query(const Dataset<Type> &, const AxisAlignedBox &q, Ids &ids)
		{
			tree->intersect(q, ids);
		}
		void sphere_query(const Dataset<Type> &, const BoundingSphere &q, Ids &ids)
		{
			tree->intersect(q, ids);
		}
		void frustum_query(const Dataset<Type> &, const Camera &c, Ids &ids)
		{
			tree->intersect_frustum(c.frustum, ids);
		}
	};

	/// Boost.Geometry's R*-tree of boxes. Each value carries the element's own volume (for
	/// spheres, the sphere beside its box) and a plane cache, so no query looks anything up
	/// elsewhere. Boost has no frustum predicate: the frustum query walks the tree's own nodes and
	/// classifies the boxes they store as the engine's tree does (the planes a parent straddles,
	/// the cached plane first, whole subtrees taken without tests), with a plane cache per element
	/// and none per node, where Boost keeps no room for one.
	template <unsigned Type>
	struct BoostIndex
	{
		using Point = bg::model::point<float, 3, bg::cs::cartesian>;
		using Box = bg::model::box<Point>;
		struct Element
		{
			std::uint32_t id;
			VolumeOf<Type> volume;
			mutable std::uint32_t plane_cache = 0;

			bool operator==(const Element &o) const { return id == o.id; }
		};
		using Value = std::pair<Box, Element>;
		using Tree = bgi::rtree<Value, bgi::rstar<8>>;
		Tree tree;

		static Box to_boost(const AxisAlignedBox &b)
		{
			return Box(Point(b.min.x, b.min.y, b.min.z), Point(b.max.x, b.max.y, b.max.z));
		}
		static Box to_boost(const BoundingSphere &s) { return to_boost(enclosing_box(s)); }
		static AxisAlignedBox from_boost(const Box &b)
		{
			return AxisAlignedBox(
				Vec3(bg::get<bg::min_corner, 0>(b), bg::get<bg::min_corner, 1>(b),
					bg::get<bg::min_corner, 2>(b)),
				Vec3(bg::get<bg::max_corner, 0>(b), bg::get<bg::max_corner, 1>(b),
					bg::get<bg::max_corner, 2>(b)));
		}

		static Value make_value(const Dataset<Type> &d, std::uint32_t id)
		{
			return Value(to_boost(d.volumes[id]), Element{id, d.volumes[id]});
		}
		void insert(const Dataset<Type> &d, std::uint32_t id) { tree.insert(make_value(d, id)); }
		void remove(const Dataset<Type> &d, std::uint32_t id) { tree.remove(make_value(d, id)); }
		template <typename Query>
		void volume_query(const Query &q, Ids &ids)
		{
			if constexpr (Type == 0)
			{
				tree.query(bgi::intersects(to_boost(q)), boost::make_function_output_iterator(
					[&](const Value &v) { ids.push_back(v.second.id); }));
			}
			else
			{
				const BoundingSphere sphere = to_sphere(q);
				tree.query(bgi::intersects(to_boost(sphere)),
					boost::make_function_output_iterator([&](const Value &v)
					{
						if (v.second.volume.intersects(sphere))
						{
							ids.push_back(v.second.id);
						}
					}));
			}
		}
		static BoundingSphere to_sphere(const AxisAlignedBox &b) { return enclosing_sphere(b); }
		static BoundingSphere to_sphere(const BoundingSphere &s) { return s; }

		void box_query(const Dataset<Type> &, const AxisAlignedBox &q, Ids &ids)
		{
			volume_query(q, ids);
		}
		void sphere_query(const Dataset<Type> &, const BoundingSphere &q, Ids &ids)
		{
			volume_query(q, ids);
		}

		using View = bgi::detail::rtree::utilities::view<Tree>;
		using Members = typename View::members_holder;

		/// Every element below a node that lies wholly inside.
		struct TakeAll : Members::visitor_const
		{
			Ids &ids;
			explicit TakeAll(Ids &ids) : ids(ids) {}
			void operator()(const typename Members::internal_node &node)
			{
				for (const auto &child : bgi::detail::rtree::elements(node))
				{
					bgi::detail::rtree::apply_visitor(*this, *child.second);
				}
			}
			void operator()(const typename Members::leaf &node)
			{
				for (const Value &value : bgi::detail::rtree::elements(node))
				{
					ids.push_back(value.second.id);
				}
			}
		};

		struct FrustumWalk : Members::visitor_const
		{
			const Frustum &frustum;
			Ids &ids;
			std::uint16_t mask;
			FrustumWalk(const Frustum &frustum, Ids &ids)
				: frustum(frustum), ids(ids), mask(frustum.get_plane_mask())
			{
			}
			void operator()(const typename Members::internal_node &node)
			{
				const std::uint16_t parent_mask = mask;
				for (const auto &child : bgi::detail::rtree::elements(node))
				{
					std::uint32_t cache = 0;
					std::uint16_t out_mask = 0;
					const unsigned side =
						frustum.classify(from_boost(child.first), parent_mask, cache, out_mask);
					if (side == plane_inside)
					{
						TakeAll all(ids);
						bgi::detail::rtree::apply_visitor(all, *child.second);
					}
					else if (side != plane_outside)
					{
						mask = out_mask;
						bgi::detail::rtree::apply_visitor(*this, *child.second);
					}
				}
				mask = parent_mask;
			}
			void operator()(const typename Members::leaf &node)
			{
				for (const Value &value : bgi::detail::rtree::elements(node))
				{
					std::uint16_t out_mask = 0;
					if (frustum.classify(value.second.volume, mask, value.second.plane_cache,
							out_mask) != plane_outside)
					{
						ids.push_back(value.second.id);
					}
				}
			}
		};

		void frustum_query(const Dataset<Type> &, const Camera &c, Ids &ids)
		{
			FrustumWalk walk(c.frustum, ids);
			View(tree).apply_visitor(walk);
		}
	};

	/// Every element in one array, tested one after the other.
	template <unsigned Type>
	struct ScanIndex
	{
		struct Entry
		{
			VolumeOf<Type> volume;
			std::uint32_t id;
			std::uint32_t plane_cache;
		};
		std::vector<Entry> entries;
		std::vector<std::uint32_t> positions; // by id

		void insert(const Dataset<Type> &d, std::uint32_t id)
		{
			if (positions.size() <= id)
			{
				positions.resize(d.volumes.size());
			}
			positions[id] = static_cast<std::uint32_t>(entries.size());
			entries.push_back({d.volumes[id], id, 0});
		}
		void remove(const Dataset<Type> &, std::uint32_t id)
		{
			const std::uint32_t at = positions[id];
			entries[at] = entries.back();
			positions[entries[at].id] = at;
			entries.pop_back();
		}
		template <typename Query>
		void scan(const Query &q, Ids &ids)
		{
			for (const Entry &e : entries)
			{
				if (e.volume.intersects(q))
				{
					ids.push_back(e.id);
				}
			}
		}
		void box_query(const Dataset<Type> &, const AxisAlignedBox &q, Ids &ids)
		{
			if constexpr (Type == 0)
			{
				scan(q, ids);
			}
			else
			{
				scan(enclosing_sphere(q), ids);
			}
		}
		void sphere_query(const Dataset<Type> &, const BoundingSphere &q, Ids &ids)
		{
			if constexpr (Type == 0)
			{
				scan(enclosing_box(q), ids);
			}
			else
			{
				scan(q, ids);
			}
		}
		void frustum_query(const Dataset<Type> &, const Camera &c, Ids &ids)
		{
			const std::uint16_t mask = c.frustum.get_plane_mask();
			for (Entry &e : entries)
			{
				std::uint16_t out_mask;
				if (c.frustum.classify(e.volume, mask, e.plane_cache, out_mask) != plane_outside)
				{
					ids.push_back(e.id);
				}
			}
		}
	};

	template <typename Index, unsigned Type>
	void fill(Index &index, const Dataset<Type> &d)
	{
		for (std::uint32_t id = 0; id < d.volumes.size(); ++id)
		{
			index.insert(d, id);
		}
	}

	template <template <unsigned> class Index, unsigned Type>
	void bench_insert(benchmark::State &state)
	{
		const auto &d = dataset<Type>(static_cast<std::size_t>(state.range(0)));
		for (auto _ : state)
		{
			state.PauseTiming();
			auto index = std::make_unique<Index<Type>>();
			state.ResumeTiming();
			fill(*index, d);
			state.PauseTiming();
			index.reset();
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}

	template <template <unsigned> class Index, unsigned Type>
	void bench_remove(benchmark::State &state)
	{
		const auto &d = dataset<Type>(static_cast<std::size_t>(state.range(0)));
		for (auto _ : state)
		{
			state.PauseTiming();
			auto index = std::make_unique<Index<Type>>();
			fill(*index, d);
			state.ResumeTiming();
			for (const std::uint32_t id : d.removal_order)
			{
				index->remove(d, id);
			}
			state.PauseTiming();
			index.reset();
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}

	/// One filled index per kind and size, shared by the query benchmarks.
	template <template <unsigned> class Index, unsigned Type>
	Index<Type> &filled(std::size_t size)
	{
		static std::map<std::size_t, std::unique_ptr<Index<Type>>> made;
		auto &slot = made[size];
		if (!slot)
		{
			slot = std::make_unique<Index<Type>>();
			fill(*slot, dataset<Type>(size));
		}
		return *slot;
	}

	enum class Query
	{
		box,
		sphere,
		frustum
	};

	template <template <unsigned> class Index, unsigned Type, Query kind>
	void bench_query(benchmark::State &state)
	{
		const auto size = static_cast<std::size_t>(state.range(0));
		const auto &d = dataset<Type>(size);
		auto &index = filled<Index, Type>(size);
		std::vector<std::uint32_t> ids;
		ids.reserve(size);
		std::size_t next = 0;
		std::size_t results = 0;
		for (auto _ : state)
		{
			ids.clear();
			const std::size_t i = next++ % query_count;
			if constexpr (kind == Query::box)
			{
				index.box_query(d, d.box_queries[i], ids);
			}
			else if constexpr (kind == Query::sphere)
			{
				index.sphere_query(d, d.sphere_queries[i], ids);
			}
			else
			{
				index.frustum_query(d, d.cameras[i], ids);
			}
			results += ids.size();
			benchmark::DoNotOptimize(ids.data());
		}
		state.counters["results"] =
			static_cast<double>(results) / static_cast<double>(state.iterations());
	}

	enum class Crowd
	{
		one_spot,
		spread
	};

	/// Where the crowd benchmarks put their elements: the spread dataset, or all at one spot,
	/// as static instancing piles objects up; and where a move takes each, a step away.
	template <unsigned Type>
	struct CrowdPlaces
	{
		std::vector<VolumeOf<Type>> from;
		std::vector<VolumeOf<Type>> to;
		const std::vector<std::uint32_t> *order;
	};

	template <unsigned Type>
	VolumeOf<Type> step_away(const VolumeOf<Type> &volume, const Vec3 &step)
	{
		if constexpr (Type == 0)
		{
			return AxisAlignedBox(volume.min + step, volume.max + step);
		}
		else
		{
			return BoundingSphere(volume.center + step, volume.radius);
		}
	}

	template <unsigned Type>
	CrowdPlaces<Type> crowd_places(std::size_t size, Crowd crowd)
	{
		const auto &d = dataset<Type>(size);
		CrowdPlaces<Type> places{d.volumes, {}, &d.removal_order};
		if (crowd == Crowd::one_spot)
		{
			VolumeOf<Type> spot;
			if constexpr (Type == 0)
			{
				spot = AxisAlignedBox(Vec3(100, 100, 0), Vec3(102, 102, 4));
			}
			else
			{
				spot = BoundingSphere(Vec3(100, 100, 2), 3);
			}
			std::fill(places.from.begin(), places.from.end(), spot);
		}
		// At the spot a nudge keeps the pile together; spread out, a step of a few units.
		const Vec3 step = crowd == Crowd::one_spot ? Vec3(0.25f, 0, 0) : Vec3(3, -2, 0);
		for (const auto &volume : places.from)
		{
			places.to.push_back(step_away<Type>(volume, step));
		}
		return places;
	}

	template <unsigned Type>
	void count_memory(benchmark::State &state, const AbstractRStarTree &tree)
	{
		const auto &engine_tree = dynamic_cast<const RStarTree<8, 8, Type> &>(tree);
		state.counters["bytes/element"] = static_cast<double>(engine_tree.get_memory_size())
			/ static_cast<double>(state.range(0));
	}

	/// Removes every element of a filled tree, in random order.
	template <unsigned Type, Crowd crowd>
	void bench_crowd_remove(benchmark::State &state)
	{
		const auto places = crowd_places<Type>(static_cast<std::size_t>(state.range(0)), crowd);
		for (auto _ : state)
		{
			state.PauseTiming();
			auto tree = AbstractRStarTree::create(Type);
			for (std::uint32_t id = 0; id < places.from.size(); ++id)
			{
				tree->add(places.from[id], id);
			}
			count_memory<Type>(state, *tree);
			state.ResumeTiming();
			for (const std::uint32_t id : *places.order)
			{
				tree->remove(places.from[id], id);
			}
			state.PauseTiming();
			tree.reset();
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}

	/// Moves every element of a filled tree, in random order, as the scene re-indexes a changed
	/// object: a removal at the old place, an add at the new. Iterations move back and forth.
	template <unsigned Type, Crowd crowd>
	void bench_crowd_move(benchmark::State &state)
	{
		const auto places = crowd_places<Type>(static_cast<std::size_t>(state.range(0)), crowd);
		auto tree = AbstractRStarTree::create(Type);
		for (std::uint32_t id = 0; id < places.from.size(); ++id)
		{
			tree->add(places.from[id], id);
		}
		bool there = false;
		for (auto _ : state)
		{
			const auto &from = there ? places.to : places.from;
			const auto &to = there ? places.from : places.to;
			for (const std::uint32_t id : *places.order)
			{
				tree->remove(from[id], id);
				tree->add(to[id], id);
			}
			there = !there;
		}
		count_memory<Type>(state, *tree);
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}

	template <unsigned Type>
	void register_crowd(const std::string &variant, std::int64_t size)
	{
		const auto add = [&](const std::string &name, void (*function)(benchmark::State &))
		{
			benchmark::RegisterBenchmark((variant + "/" + name + "/loamwick").c_str(), function)
				->Arg(size)
				->Unit(benchmark::kMillisecond);
		};
		add("remove_one_spot", bench_crowd_remove<Type, Crowd::one_spot>);
		add("remove_spread", bench_crowd_remove<Type, Crowd::spread>);
		add("move_one_spot", bench_crowd_move<Type, Crowd::one_spot>);
		add("move_spread", bench_crowd_move<Type, Crowd::spread>);
	}

	struct Row
	{
		std::string variant;
		std::string operation;
		std::int64_t size;
	};

	/// Keeps the time per iteration of every run, keyed by its name, for the ratio table; with
	/// repetitions the table shows the median of each.
	class RatioReporter : public benchmark::ConsoleReporter
	{
	public:
		RatioReporter()
			: ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular)
		{
		}

		void ReportRuns(const std::vector<Run> &runs) override
		{
			ConsoleReporter::ReportRuns(runs);
			for (const Run &run : runs)
			{
				if (run.run_type == Run::RT_Iteration && !run.error_occurred)
				{
					const std::string name = run.run_name.function_name + "/" + run.run_name.args;
					times[name].push_back(run.GetAdjustedRealTime());
					const auto found = run.counters.find("results");
					if (found != run.counters.end())
					{
						results[name] = found->second.value;
					}
				}
			}
		}

		void print_table(const std::vector<Row> &rows) const
		{
			std::printf("\n| Variant | Operation | Elements | loamwick (µs)"
						" | Scan / loamwick | Boost rstar<8> / loamwick | Results |\n"
						"|---|---|---:|---:|---:|---:|---:|\n");
			for (const Row &row : rows)
			{
				const std::string key = row.variant + "/" + row.operation + "/";
				std::string size = "/";
				size += std::to_string(row.size);
				const std::string engine = key + "loamwick" + size;
				const std::string boost = key + "boost" + size;
				const std::string scan = key + "scan" + size;
				if (!times.count(engine) || !times.count(boost) || !times.count(scan))
				{
					continue;
				}
				const double engine_time = median(engine);
				const auto found = results.find(engine);
				const std::string count =
					found == results.end() ? "" : std::to_string(std::llround(found->second));
				char time[32];
				const char *format =
					engine_time < 10 ? "%.3f" : (engine_time < 1000 ? "%.1f" : "%.0f");
				std::snprintf(time, sizeof(time), format, engine_time);
				std::printf("| %s | %s | %lld | %s | %.2f | %.2f | %s |\n", row.variant.c_str(),
					row.operation.c_str(), static_cast<long long>(row.size), time,
					median(scan) / engine_time, median(boost) / engine_time,
					count.c_str());
			}
		}

	private:
		double median(const std::string &name) const
		{
			std::vector<double> all = times.at(name);
			std::sort(all.begin(), all.end());
			const std::size_t n = all.size();
			return n % 2 == 1 ? all[n / 2] : (all[n / 2 - 1] + all[n / 2]) / 2;
		}

		std::map<std::string, std::vector<double>> times;
		std::map<std::string, double> results;
	};

	template <template <unsigned> class Index, unsigned Type>
	void register_index(const std::string &variant, const std::string &name,
		const std::vector<std::int64_t> &sizes)
	{
		const auto add = [&](const std::string &operation, void (*function)(benchmark::State &))
		{
			for (const std::int64_t size : sizes)
			{
				const std::string full_name = variant + "/" + operation + "/" + name;
				benchmark::RegisterBenchmark(full_name.c_str(), function)
					->Arg(size)
					->Unit(benchmark::kMicrosecond)
					->Repetitions(3);
			}
		};
		add("insert", bench_insert<Index, Type>);
		add("remove", bench_remove<Index, Type>);
		add("box_query", bench_query<Index, Type, Query::box>);
		add("sphere_query", bench_query<Index, Type, Query::sphere>);
		add("frustum_query", bench_query<Index, Type, Query::frustum>);
	}

	template <unsigned Type>
	void register_variant(const std::string &variant, const std::vector<std::int64_t> &sizes,
		std::vector<Row> &rows)
	{
		register_index<EngineIndex, Type>(variant, "loamwick", sizes);
		register_index<BoostIndex, Type>(variant, "boost", sizes);
		register_index<ScanIndex, Type>(variant, "scan", sizes);
		for (const char *operation :
			{"insert", "remove", "box_query", "sphere_query", "frustum_query"})
		{
			for (const std::int64_t size : sizes)
			{
				rows.push_back({variant, operation, size});
			}
		}
	}
}

int main(int argc, char **argv)
{
	const std::vector<std::int64_t> sizes = {1000, 10000, 100000, 1000000};
	std::vector<Row> rows;
	register_variant<0>("box", sizes, rows);
	register_variant<1>("sphere", sizes, rows);
	register_crowd<0>("box", 100000);
	register_crowd<1>("sphere", 100000);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
	{
		return 1;
	}
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.print_table(rows);
	benchmark::Shutdown();
	return 0;
}
