// How removal finds an element: the tree's shape and the order of query results after long mixed
// histories, elements that all lie at one spot, and ids given twice.
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/spatial/rstar_tree.hpp"
#include "rstar_tree_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace loamwick;
using namespace loamwick::test;

namespace
{
	/// FNV-1a over 32-bit values.
	class Digest
	{
	public:
		void add(std::uint32_t value)
		{
			for (int i = 0; i < 4; ++i)
			{
				hash = (hash ^ ((value >> (8 * i)) & 0xff)) * 0x100000001b3ULL;
			}
		}
		void add(const std::vector<std::uint32_t> &values)
		{
			add(static_cast<std::uint32_t>(values.size()));
			for (const auto value : values)
			{
				add(value);
			}
		}
		void add(const std::wstring &text)
		{
			for (const wchar_t c : text)
			{
				add(static_cast<std::uint32_t>(c));
			}
		}
		std::uint64_t value() const { return hash; }

	private:
		std::uint64_t hash = 0xcbf29ce484222325ULL;
	};

	std::string hex(const std::vector<std::uint64_t> &values)
	{
		std::string text;
		for (const auto value : values)
		{
			char digits[24];
			std::snprintf(digits, sizeof(digits), "0x%016llxULL, ",
				static_cast<unsigned long long>(value));
			text += digits;
		}
		return text;
	}

	struct History
	{
		const char *name;
		float split_distribution;
		float reinsert;
		float fill;
		unsigned seed;
		int operations;
		/// The digest of every query result and every few dumps of the tree up to each quarter
		/// of the history, recorded when removal still searched every enclosing subtree.
		std::vector<std::uint64_t> box_digests;
		std::vector<std::uint64_t> sphere_digests;
	};

	/// Adds, removals, moves (a removal and an add of the same id elsewhere) and refused
	/// removals in random order; every fifth element lands on one shared spot. After every
	/// operation one query runs, and its results go into the digest in the order the tree
	/// returned them.
	template <typename Tree>
	class HistoryRun
	{
	public:
		using Volume = typename Tree::Volume;

		explicit HistoryRun(const History &history) : history(history), rng(history.seed)
		{
			tree.set_split_distribution_factor(history.split_distribution);
			tree.set_reinsert_factor(history.reinsert);
			tree.set_fill_factor(history.fill);
		}

		std::vector<std::uint64_t> run()
		{
			std::vector<std::uint64_t> checkpoints;
			for (int op = 0; op < history.operations; ++op)
			{
				// Phases of growth and of shrinking, each shrinking less than the growth before.
				const float adds = (op / 1000) % 2 == 0 ? 0.55f : 0.2f;
				const float roll = uniform(0, 1);
				if (live.empty() || roll < adds)
				{
					add(numbered(next_id++), random_volume());
				}
				else if (roll < adds + 0.3f)
				{
					move(take_random());
				}
				else if (roll < 0.97)
				{
					remove(take_random());
				}
				else
				{
					refused_removal();
				}
				query(op);
				if (op % 100 == 0)
				{
					digest.add(dump(tree));
				}
				if ((op + 1) % (history.operations / 4) == 0)
				{
					checkpoints.push_back(digest.value());
				}
			}
			EXPECT_NO_THROW(tree.check_tree()) << history.name;
			return checkpoints;
		}

	private:
		struct Element
		{
			Volume volume;
			std::uint32_t id;
		};

		/// Every other id is scattered over the whole range, the others count up from 0.
		static std::uint32_t numbered(std::uint32_t n)
		{
			return n % 2 == 0 ? n : n * 0x9e3779b1u;
		}

		float uniform(float lo, float hi)
		{
			return std::uniform_real_distribution<float>(lo, hi)(rng);
		}
		/// Drawn x first, then y, then z (the order of a constructor's arguments is not).
		Vec3 uniform(const Vec3 &lo, const Vec3 &hi)
		{
			const float x = uniform(lo.x, hi.x);
			const float y = uniform(lo.y, hi.y);
			return Vec3(x, y, uniform(lo.z, hi.z));
		}

		Volume random_volume()
		{
			if (uniform(0, 1) < 0.2f)
			{
				return spot();
			}
			const Vec3 at = uniform(Vec3(0, 0, 0), Vec3(200, 200, 20));
			if constexpr (std::is_same_v<Volume, AxisAlignedBox>)
			{
				return AxisAlignedBox(at, at + uniform(Vec3(0, 0, 0), Vec3(6, 6, 3)));
			}
			else
			{
				return BoundingSphere(at, uniform(0, 5));
			}
		}
		static Volume spot()
		{
			if constexpr (std::is_same_v<Volume, AxisAlignedBox>)
			{
				return box(50, 50, 0, 52, 52, 2);
			}
			else
			{
				return BoundingSphere(Vec3(50, 50, 0), 2);
			}
		}
		static Volume shifted(const Volume &volume, const Vec3 &by)
		{
			if constexpr (std::is_same_v<Volume, AxisAlignedBox>)
			{
				return AxisAlignedBox(volume.min + by, volume.max + by);
			}
			else
			{
				return BoundingSphere(volume.center + by, volume.radius);
			}
		}

		Element take_random()
		{
			const std::size_t index =
				std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(rng);
			const Element e = live[index];
			live[index] = live.back();
			live.pop_back();
			return e;
		}

		void add(std::uint32_t id, const Volume &volume)
		{
			tree.add(volume, id);
			live.push_back({volume, id});
		}
		void remove(const Element &e) { tree.remove(e.volume, e.id); }
		void move(const Element &e)
		{
			remove(e);
			// Mostly a short step; sometimes onto the spot or off to anywhere.
			const float roll = uniform(0, 1);
			const Volume to = roll < 0.15f ? spot()
				: roll < 0.3f             ? random_volume()
										  : shifted(e.volume, uniform(Vec3(-3, -3, 0), Vec3(3, 3, 0)));
			add(e.id, to);
		}
		void refused_removal()
		{
			// A leaf root compares ids only, so only a taller tree can miss a present element.
			const bool absent = live.empty()
				|| std::as_const(tree).get_node(tree.get_root_id()).is_leaf()
				|| uniform(0, 1) < 0.5f;
			const std::uint32_t id = absent ? numbered(next_id) : live.front().id;
			try
			{
				// A present element given a volume far beyond its own is not found either.
				tree.remove(absent ? random_volume() : shifted(spot(), Vec3(500, 0, 0)), id);
				ADD_FAILURE() << history.name << ": removal of " << id << " was not refused";
			}
			catch (const ExtendedException &e)
			{
				digest.add(e.get_description());
			}
		}

		void query(int op)
		{
			std::vector<std::uint32_t> found;
			const Vec3 at = uniform(Vec3(-10, -10, 0), Vec3(200, 200, 20));
			switch (op % 3)
			{
			case 0:
				tree.intersect(AxisAlignedBox(at, at + Vec3(40, 40, 10)), found);
				break;
			case 1:
				tree.intersect(BoundingSphere(at, 30), found);
				break;
			default:
			{
				Frustum frustum;
				for (unsigned i = 0; i < 4; ++i)
				{
					const Vec3 normal =
						uniform(Vec3(-1, -1, -1), Vec3(1, 1, 1)).normalized();
					frustum.set_plane(i, Vec4(normal, 40.0f - normal.dot(at)));
				}
				frustum.set_plane_mask(0xf);
				tree.intersect_frustum(frustum, found);
			}
			}
			digest.add(found);
		}

		const History &history;
		std::mt19937 rng;
		Tree tree;
		std::vector<Element> live;
		std::uint32_t next_id = 0;
		Digest digest;
	};

	const History histories[] = {
		{"defaults", 0.4f, 0.3f, 0.5f, 7, 10000,
			{0x303d57fc62a1ed66ULL, 0x12f6a32d2897bdc0ULL, 0xb7a2e74f9248a8b9ULL,
				0x7afd151f804d8239ULL},
			{0xea9715bc310787ccULL, 0x335bd28c27d85320ULL, 0x6625afcb2e9e02f0ULL,
				0x65380b776495781cULL}},
		{"wide splits, large reinsertion, loose fill", 0.2f, 0.9f, 0.1f, 8, 4000,
			{0x5f11d209f54be5b5ULL, 0x0e8821e47fb030d2ULL, 0xd18ee1f20bdd0f1fULL,
				0x37cac492b44035f0ULL},
			{0x3b7067e4db7d7092ULL, 0x68f44f6493a64f5cULL, 0x9a4d194ef1f7d236ULL,
				0x6af54988085287bdULL}},
		{"narrow splits, small reinsertion, tight fill", 0.7f, 0.05f, 0.95f, 9, 4000,
			{0xad36702cce2be8e3ULL, 0xd1ae54ef49c825cfULL, 0x285e09b8a7e62dceULL,
				0xa194602745d016cdULL},
			{0x842f8e4d65d2b597ULL, 0x0752af1bc945ca18ULL, 0x45b7efbe477b9840ULL,
				0x4a794d8535860e69ULL}},
	};

	/// `count` elements, all with the same volume, and the ids 0 to count - 1.
	template <typename Tree>
	void fill_one_spot(Tree &tree, const typename Tree::Volume &volume, std::uint32_t count)
	{
		for (std::uint32_t id = 0; id < count; ++id)
		{
			tree.add(volume, id);
		}
	}

	/// Removes (or moves, by a removal and an add) every element of a tree made by
	/// fill_one_spot and returns the most nodes that one removal looked at, less the height
	/// of the tree at the time (the nodes from the root to a leaf).
	template <typename Tree>
	long most_extra_visits(Tree &tree, const typename Tree::Volume &volume, std::uint32_t count,
		bool move)
	{
		long most = 0;
		for (std::uint32_t i = 0; i < count; ++i)
		{
			const std::uint32_t id = (i * 7919) % count;
			const long height = std::as_const(tree).get_node(tree.get_root_id()).level + 1;
			const auto before = tree.get_removal_visit_count();
			tree.remove(volume, id);
			const auto visits = static_cast<long>(tree.get_removal_visit_count() - before);
			most = std::max(most, visits - height);
			if (move)
			{
				tree.add(volume, id);
			}
		}
		return most;
	}
}

TEST(RStarTreeRemoval, RandomHistoriesKeepTheirRecordedShapeAndQueryOrder)
{
	for (const auto &h : histories)
	{
		const auto boxes = HistoryRun<BoxTree>(h).run();
		EXPECT_EQ(boxes, h.box_digests) << h.name << ", boxes: " << hex(boxes);
		const auto spheres = HistoryRun<SphereTree>(h).run();
		EXPECT_EQ(spheres, h.sphere_digests) << h.name << ", spheres: " << hex(spheres);
	}
}

TEST(RStarTreeRemoval, ElementsAtOneSpotAreFoundWithoutSearchingTheirNeighbours)
{
	constexpr std::uint32_t count = 3000;
	for (const bool move : {false, true})
	{
		BoxTree boxes;
		const AxisAlignedBox box_spot = box(1, 2, 3, 4, 5, 6);
		fill_one_spot(boxes, box_spot, count);
		EXPECT_EQ(most_extra_visits(boxes, box_spot, count, move), 0) << "boxes, move " << move;
		EXPECT_NO_THROW(boxes.check_tree());

		SphereTree spheres;
		const BoundingSphere sphere_spot(Vec3(1, 2, 3), 4);
		fill_one_spot(spheres, sphere_spot, count);
		EXPECT_EQ(most_extra_visits(spheres, sphere_spot, count, move), 0)
			<< "spheres, move " << move;
		EXPECT_NO_THROW(spheres.check_tree());

		std::vector<std::uint32_t> found;
		boxes.intersect(box_spot, found);
		spheres.intersect(sphere_spot, found);
		EXPECT_EQ(found.size(), move ? 2 * count : 0u);
		EXPECT_EQ(boxes.empty() && spheres.empty(), !move);
	}
}

TEST(RStarTreeRemoval, AnIdGivenTwiceIsRemovedWhereTheVolumeLeads)
{
	// The tree does not refuse an id it already holds; each removal takes the copy that the
	// given volume leads to, and the id is whole again once both copies are gone.
	BoxTree tree;
	for (std::uint32_t i = 0; i < 60; ++i)
	{
		tree.add(span(i * 2.0f, i * 2.0f + 1), i);
	}
	tree.add(span(10, 11), 1000);
	tree.add(span(100, 101), 1000);
	tree.add(span(60, 61), 1000);
	const auto count = [&](const AxisAlignedBox &where)
	{
		std::vector<std::uint32_t> found;
		tree.intersect(where, found);
		return std::count(found.begin(), found.end(), 1000u);
	};
	ASSERT_EQ(count(span(-1, 200)), 3);

	tree.remove(span(100.25f, 100.75f), 1000);
	EXPECT_EQ(count(span(99.5f, 101.5f)), 0);
	EXPECT_THROW(tree.remove(span(100, 101), 1000), ExtendedException);
	tree.remove(span(60, 61), 1000);
	tree.add(span(150, 151), 1000); // a move of the copy at 10 would do this next
	tree.remove(span(10, 11), 1000);
	EXPECT_EQ(count(span(-1, 200)), 1);
	EXPECT_EQ(count(span(149.5f, 151.5f)), 1);
	EXPECT_THROW(tree.remove(span(10, 11), 1000), ExtendedException);
	tree.remove(span(150, 151), 1000);
	EXPECT_EQ(count(span(-1, 200)), 0);
	EXPECT_THROW(tree.remove(span(150, 151), 1000), ExtendedException);

	tree.add(span(20, 21), 1000);
	tree.remove(span(20, 21), 1000);
	EXPECT_EQ(count(span(-1, 200)), 0);
	EXPECT_NO_THROW(tree.check_tree());
}
