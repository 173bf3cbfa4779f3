// Random adds and removes on both tree variants, with the tree checked after every operation
// and every query compared with a scan of the same elements.
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/spatial/rstar_tree.hpp"
#include "rstar_tree_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

using namespace loamwick;
using namespace loamwick::test;

namespace
{
	struct Settings
	{
		const char *name;
		float split_distribution;
		float reinsert;
		float fill;
		int operations;
		float origin = 0.0f; // of the area the elements lie in
	};

	// The defaults and the extremes the setters accept, where the derived numbers are bounded.
	const Settings settings[] = {
		{"defaults", 0.4f, 0.3f, 0.5f, 3000},
		{"all factors 0", 0.0f, 0.0f, 0.0f, 1200},
		{"all factors 1", 1.0f, 1.0f, 1.0f, 1200},
		{"wide splits, large reinsertion, loose fill", 0.2f, 0.9f, 0.1f, 1200},
		{"narrow splits, small reinsertion, tight fill", 0.7f, 0.05f, 0.95f, 1200},
		// Float steps are coarse out there: merged spheres must still hold their members.
		{"defaults, far from the origin", 0.4f, 0.3f, 0.5f, 1500, 3500.0f},
	};

	// Drives a tree and `live`, a plain list of the same elements, through the same adds and
	// removes. The expected answers come from the list, so the two must change together.
	template <typename Tree>
	class RandomRun
	{
	public:
		using Volume = typename Tree::Volume;

		explicit RandomRun(const Settings &settings, unsigned seed) : settings(settings), rng(seed)
		{
			tree.set_split_distribution_factor(settings.split_distribution);
			tree.set_reinsert_factor(settings.reinsert);
			tree.set_fill_factor(settings.fill);
		}

		void run()
		{
			for (int op = 0; op < settings.operations; ++op)
			{
				// Alternate phases of growth and shrinking so that condensing and regrowth mix.
				const bool growing = (op / 400) % 2 == 0;
				// The empty check comes first because remove_random() needs an element to pick.
				// Operations 0 to 399 grow the tree by about 160 elements net (70% adds against
				// 30% removes), 400 to 799 shrink it by about as much.
				if (live.empty() || chance(growing ? 0.7 : 0.3))
				{
					add_random();
				}
				else
				{
					remove_random();
				}
				ASSERT_NO_THROW(tree.check_tree()) << settings.name << " after operation " << op;
				ASSERT_EQ(tree.empty(), live.empty());
				if (op % 20 == 0)
				{
					compare_queries();
					check_bounding_volume();
				}
				if (op % 50 == 0)
				{
					check_absent_removal();
					check_lowest_free_id();
				}
				// An ASSERT in a helper returns from that helper alone, so the loop has to look
				// for the failure itself; otherwise it would go on working with a broken tree.
				if (testing::Test::HasFatalFailure())
				{
					return;
				}
			}
		}

	private:
		struct Element
		{
			Volume stored; // as the tree converts it
			AxisAlignedBox box; // what was given, when a box
			BoundingSphere sphere; // what was given, when a sphere
			bool given_box;
			std::uint32_t id;
		};

		template <typename T>
		static std::wstring text(const T &value)
		{
			std::wostringstream s;
			s << value;
			return s.str();
		}

		bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
		float uniform(float lo, float hi)
		{
			return std::uniform_real_distribution<float>(lo, hi)(rng);
		}

		AxisAlignedBox random_box(float world, float largest)
		{
			// The offset moves x and y but not z. The draws below are constructor arguments, whose
			// evaluation order the language leaves open, so one seed can give different boxes with
			// different compilers.
			const float o = settings.origin;
			const Vec3 min(o + uniform(0, world), o + uniform(0, world), uniform(0, world / 4));
			// Some boxes are flat or points.
			const float sx = chance(0.1) ? 0.0f : uniform(0, largest);
			const Vec3 size(sx, uniform(0, largest), uniform(0, largest / 2));
			return AxisAlignedBox(min, min + size);
		}
		BoundingSphere random_sphere(float world, float largest)
		{
			const float o = settings.origin;
			return BoundingSphere(
				Vec3(o + uniform(0, world), o + uniform(0, world), uniform(0, world / 4)),
				chance(0.05) ? 0.0f : uniform(0, largest));
		}

		// Repeats the conversion expected of the tree when it is handed the other kind of volume,
		// so that the scan compares like with like.
		static Volume stored_kind(const AxisAlignedBox &box)
		{
			if constexpr (std::is_same_v<Volume, AxisAlignedBox>)
			{
				return box;
			}
			else
			{
				return enclosing_sphere(box);
			}
		}
		static Volume stored_kind(const BoundingSphere &sphere)
		{
			if constexpr (std::is_same_v<Volume, AxisAlignedBox>)
			{
				return enclosing_box(sphere);
			}
			else
			{
				return sphere;
			}
		}

		void add_random()
		{
			Element e{};
			e.id = next_id++;
			// Makes about 70% of the elements the tree's own kind: a true draw gives a box in a
			// box tree and a sphere in a sphere tree. The rest go through conversion.
			e.given_box = chance(0.7) == std::is_same_v<Volume, AxisAlignedBox>;
			if (e.given_box)
			{
				e.box = random_box(100, 8);
				e.stored = stored_kind(e.box);
				tree.add(e.box, e.id);
			}
			else
			{
				e.sphere = random_sphere(100, 5);
				e.stored = stored_kind(e.sphere);
				tree.add(e.sphere, e.id);
			}
			live.push_back(e);
		}

		void remove_random()
		{
			const std::size_t index =
				std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(rng);
			// Copied before the last element overwrites the slot. Reordering `live` does no harm,
			// since the comparisons sort the ids.
			const Element e = live[index];
			live[index] = live.back();
			live.pop_back();
			if (!chance(0.3))
			{
				if (e.given_box)
				{
					tree.remove(e.box, e.id);
				}
				else
				{
					tree.remove(e.sphere, e.id);
				}
				return;
			}
			// Any volume inside the stored one locates the element.
			if constexpr (std::is_same_v<Volume, AxisAlignedBox>)
			{
				// Takes a quarter off both ends of each axis: 0 to 8 becomes 2 to 6, and a flat
				// axis stays flat.
				const Vec3 quarter = (e.stored.max - e.stored.min) * 0.25f;
				tree.remove(AxisAlignedBox(e.stored.min + quarter, e.stored.max - quarter), e.id);
			}
			else
			{
				tree.remove(BoundingSphere(e.stored.center, e.stored.radius * 0.5f), e.id);
			}
		}

		/// What the tree must return: the stored volume meets the query converted to its kind.
		template <typename Query>
		static bool meets(const Volume &stored, const Query &query)
		{
			// A sphere asked of a box tree counts as its enclosing box, so an element in a corner
			// of that box is expected even if the sphere itself misses it.
			return stored.intersects(stored_kind(query));
		}

		template <typename Query>
		void compare(const Query &query)
		{
			std::vector<std::uint32_t> expected;
			for (const auto &e : live)
			{
				if (meets(e.stored, query))
				{
					expected.push_back(e.id);
				}
			}
			std::vector<std::uint32_t> found;
			tree.intersect(query, found);
			// The order of the results depends on the tree's shape, so both lists are sorted. They
			// are compared as lists, not sets, so an id returned twice fails too.
			std::sort(found.begin(), found.end());
			std::sort(expected.begin(), expected.end());
			ASSERT_EQ(found, expected) << settings.name << ": " << text(query);
		}

		void compare_queries()
		{
			for (int i = 0; i < 3; ++i)
			{
				compare(random_box(100, 40));
				compare(random_sphere(100, 25));
				compare_frustum();
			}
		}

		void compare_frustum()
		{
			Frustum frustum;
			for (unsigned i = 0; i < Frustum::max_planes; ++i)
			{
				const float o = settings.origin;
				const Vec3 normal =
					Vec3(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)).normalized();
				const Vec3 through(o + uniform(-20, 120), o + uniform(-20, 120), uniform(-5, 30));
				frustum.set_plane(i, Vec4(normal, -normal.dot(through)));
			}
			const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
			const int any = std::uniform_int_distribution<int>(0, 0xffff)(rng);
			// Of the ten kinds, one gives an empty mask, four the low six bits and five a random
			// 16-bit mask.
			const auto mask = static_cast<std::uint16_t>(kind == 0 ? 0 : (kind < 5 ? 0x3f : any));
			frustum.set_plane_mask(mask);
			std::vector<std::uint32_t> expected;
			for (const auto &e : live)
			{
				// The stored volume is tested by itself with a fresh cache, so the expected list
				// depends neither on the element's node nor on earlier tests. Volumes cut by a
				// plane count as found.
				std::uint32_t cache = 0;
				std::uint16_t out_mask = 0;
				if (frustum.classify(e.stored, mask, cache, out_mask) != plane_outside)
				{
					expected.push_back(e.id);
				}
			}
			std::vector<std::uint32_t> found;
			tree.intersect_frustum(frustum, found);
			std::sort(found.begin(), found.end());
			std::sort(expected.begin(), expected.end());
			ASSERT_EQ(found, expected) << settings.name << ": mask " << mask;
		}

		void check_bounding_volume()
		{
			if (live.empty())
			{
				return;
			}
			if constexpr (std::is_same_v<Volume, AxisAlignedBox>)
			{
				AxisAlignedBox all = live.front().stored;
				for (const auto &e : live)
				{
					all.merge(e.stored);
				}
				// A union of boxes is the same in whatever order they are merged, so the tree's
				// box can be compared with it. Merged spheres depend on the order, so for them
				// enclosure is enough.
				ASSERT_TRUE(tree.get_bounding_box().equals(all)) << settings.name;
			}
			else
			{
				const BoundingSphere all = tree.get_bounding_sphere();
				for (const auto &e : live)
				{
					ASSERT_TRUE(all.encloses(e.stored)) << settings.name;
				}
			}
		}

		void check_absent_removal()
		{
			// No element has the id used here, since ids count up from 0 and next_id is not yet
			// given out. A refused removal must leave nodes and slots as they were.
			const std::wstring before = dump(tree);
			EXPECT_THROW(tree.remove(random_box(100, 8), next_id + 1000), ExtendedException);
			ASSERT_EQ(dump(tree), before) << settings.name;
		}

		void check_lowest_free_id()
		{
			// Ends at the first free slot, or at the table size if there is none: slots x x - x
			// give 2, x x x give 3. The new node must land there, and is deleted again so that the
			// run continues with the same tree.
			std::uint32_t lowest = 0;
			while (lowest < tree.get_node_table_size() && tree.has_node(lowest))
			{
				++lowest;
			}
			ASSERT_EQ(tree.new_node_id(0), lowest) << settings.name;
			tree.delete_node(lowest);
		}

		const Settings &settings;
		std::mt19937 rng;
		Tree tree;
		std::vector<Element> live;
		std::uint32_t next_id = 0;
	};
}

TEST(RStarTreeProperty, BoxTreeMatchesAScanThroughRandomAddsAndRemoves)
{
	// Each row gets its own fixed seed, so inserting a row changes the runs of the rows after it.
	unsigned seed = 1;
	for (const auto &s : settings)
	{
		RandomRun<BoxTree>(s, seed++).run();
		if (HasFatalFailure())
		{
			return;
		}
	}
}

TEST(RStarTreeProperty, SphereTreeMatchesAScanThroughRandomAddsAndRemoves)
{
	unsigned seed = 100;
	for (const auto &s : settings)
	{
		RandomRun<SphereTree>(s, seed++).run();
		if (HasFatalFailure())
		{
			return;
		}
	}
}
