/*
 * Exercises the R*-tree with eight entries per node, in its box and sphere variants, from single
 * nodes up to whole-tree queries and error reports. Some tests grow a tree through add; others
 * wire nodes by hand with make_chain and set_root_children to reach one exact state, then make a
 * single add or remove and look at the outcome. Node ids and entry order are often compared
 * literally, so these tests depend on the lowest free id being handed out first and on removal
 * moving the last entry into the gap. check_tree confirms the structure, and thrown_by captures
 * exceptions so that their text can be compared.
 */
#include "loamwick/spatial/rstar_tree.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "rstar_tree_fixture.hpp"
#include "support/exceptions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <random>

using namespace loamwick;
using namespace loamwick::test;

namespace
{
	// Takes the ids by value, so the caller's vector keeps its order. Used where the order follows
	// from the tree's layout and only the set of ids matters.
	std::vector<std::uint32_t> sorted(std::vector<std::uint32_t> ids)
	{
		std::sort(ids.begin(), ids.end());
		return ids;
	}

	// With a zero normal and an offset of -1, every point is at signed distance -1 from each
	// plane. A single selected plane therefore rejects any volume, and the query result depends on
	// the mask alone.
	Frustum frustum_with_mask(std::uint16_t mask)
	{
		Frustum frustum;
		for (unsigned i = 0; i < Frustum::max_planes; ++i)
		{
			frustum.set_plane(i, Vec4(0, 0, 0, -1)); // rejects everything
		}
		frustum.set_plane_mask(mask);
		return frustum;
	}
}

TEST(RStarTree, CreateByType)
{
	const auto boxes = AbstractRStarTree::create(0);
	const auto spheres = AbstractRStarTree::create(1);
	EXPECT_NE(dynamic_cast<BoxTree *>(boxes.get()), nullptr);
	EXPECT_NE(dynamic_cast<SphereTree *>(spheres.get()), nullptr);
	for (const auto &tree : {boxes, spheres})
	{
		EXPECT_EQ(tree->get_node_capacity(), 8u);
		EXPECT_EQ(tree->get_leaf_capacity(), 8u);
		EXPECT_TRUE(tree->empty());
		EXPECT_EQ(tree->get_bounding_box().min, Vec3());
		EXPECT_EQ(tree->get_bounding_box().max, Vec3());
		EXPECT_EQ(tree->get_bounding_sphere().center, Vec3());
		EXPECT_EQ(tree->get_bounding_sphere().radius, 0.0f);
		EXPECT_NO_THROW(tree->check_tree());
		EXPECT_FLOAT_EQ(tree->get_split_distribution_factor(), 0.4f);
		EXPECT_FLOAT_EQ(tree->get_reinsert_factor(), 0.3f);
		EXPECT_FLOAT_EQ(tree->get_fill_factor(), 0.5f);
	}
	EXPECT_EQ(boxes->get_type(), 0u);
	EXPECT_EQ(spheres->get_type(), 1u);

	// Types 0 and 1 are the valid ones, so 2 is the first value past them and must throw instead
	// of returning a tree.
	const auto e = thrown_by([] { AbstractRStarTree::create(2); });
	EXPECT_EQ(e.get_type_name(), L"internal_error");
	EXPECT_EQ(e.get_description(), L"Can`t find value 2 in the switch");
	EXPECT_EQ(e.get_function(), L"loamwick::AbstractRStarTree::create");
}

TEST(RStarTree, FactorSetters)
{
	struct Case
	{
		float value;
		bool accepted;
	};
	// The accepted range includes both ends. NaN needs its own row because every ordered
	// comparison with it is false, so a check written as "below 0 or above 1" would let it
	// through.
	const Case cases[] = {{0.0f, true}, {1.0f, true}, {0.25f, true}, {-0.01f, false},
		{1.01f, false}, {std::numeric_limits<float>::quiet_NaN(), false}};
	struct Factor
	{
		// Pointers to members let one loop drive all three setter and getter pairs through the
		// abstract interface.
		void (AbstractRStarTree::*set)(float);
		float (AbstractRStarTree::*get)() const;
		const wchar_t *message;
	};
	const Factor factors[] = {
		{&AbstractRStarTree::set_split_distribution_factor,
			&AbstractRStarTree::get_split_distribution_factor,
			L"Split distribution factor must be between 0.0 and 1.0, but is "},
		{&AbstractRStarTree::set_reinsert_factor, &AbstractRStarTree::get_reinsert_factor,
			L"Reinsert factor must be between 0.0 and 1.0, but is "},
		{&AbstractRStarTree::set_fill_factor, &AbstractRStarTree::get_fill_factor,
			L"Fill factor must be between 0.0 and 1.0, but is "},
	};
	const auto tree = AbstractRStarTree::create(0);
	for (const auto &factor : factors)
	{
		for (const auto &c : cases)
		{
			// The accepted rows come first, so by the time a rejected value is tried the factor
			// holds 0.25, and a refused call has to leave exactly that behind.
			const float before = (*tree.*factor.get)();
			if (c.accepted)
			{
				(*tree.*factor.set)(c.value);
				EXPECT_EQ((*tree.*factor.get)(), c.value);
				continue;
			}
			const auto e = thrown_by([&] { (*tree.*factor.set)(c.value); });
			EXPECT_EQ(e.get_type_name(), L"invalid_parameter");
			// rfind with position 0 can match only at the start, so this is a prefix test. The
			// number that follows in the message is left to the full comparison after the loops.
			EXPECT_EQ(e.get_description().rfind(factor.message, 0), 0u) << e.get_description();
			EXPECT_EQ((*tree.*factor.get)(), before);
		}
	}
	const auto e = thrown_by([&] { tree->set_fill_factor(1.5f); });
	EXPECT_EQ(e.get_description(), L"Fill factor must be between 0.0 and 1.0, but is 1.5.");
	EXPECT_EQ(e.get_function(), L"loamwick::RStarTree<8,8,0>::set_fill_factor");
}

// Eight elements fill the leaf root, node 0. The ninth splits it: the sibling takes id 1 and the
// new root above both takes id 2, with the old root as its first entry.
TEST(RStarTree, NinthElementSplitsTheRootAndTheOldRootComesFirst)
{
	BoxTree tree;
	for (std::uint32_t i = 0; i < 8; ++i)
	{
		tree.add(span(i * 2.0f, i * 2.0f + 1), i);
	}
	EXPECT_EQ(tree.get_root_id(), 0u);
	EXPECT_EQ(tree.get_node(0).count, 8u);
	EXPECT_EQ(tree.get_node_table_size(), 1u);

	tree.add(span(16, 17), 8);
	const auto &root = tree.get_node(tree.get_root_id());
	EXPECT_EQ(tree.get_root_id(), 2u);
	EXPECT_EQ(root.level, 1u);
	EXPECT_EQ(entry_ids(root), (std::vector<std::uint32_t>{0, 1}));
	const auto &old_root = tree.get_node(0);
	const auto &sibling = tree.get_node(1);
	EXPECT_TRUE(old_root.is_leaf());
	EXPECT_TRUE(sibling.is_leaf());
	EXPECT_EQ(old_root.count + sibling.count, 9u);
	// Nine entries are shared between two nodes, so a minimum of 2 in one means a maximum of 7 in
	// the other. The exact division is the concern of the next test.
	for (const auto *node : {&old_root, &sibling})
	{
		EXPECT_GE(node->count, 2u);
		EXPECT_LE(node->count, 7u);
	}
	// The entry in the root has to be recomputed from what the old root kept. Its volume from
	// before the split would still cover entries that moved to the sibling.
	EXPECT_TRUE(root.get_volume(0).equals(old_root.get_merged_volume()));
	EXPECT_TRUE(tree.get_bounding_box().equals(span(0, 17)));
	EXPECT_NO_THROW(tree.check_tree());
}

// Nine boxes cause exactly one split of the leaf root, so the groups can be read from fixed ids:
// node 1 is the new node and node 0 the old root. Insertion order is shuffled in two cases to show
// that the groups come out sorted along the chosen axis.
TEST(RStarTree, SplitChoosesAxisByMarginAndGroupsByOverlap)
{
	struct Case
	{
		const char *name;
		std::vector<AxisAlignedBox> boxes; // in insertion order; element id = position
		std::vector<std::uint32_t> first_group; // goes to the new node, in sorted order
		std::vector<std::uint32_t> second_group; // stays in the old root, in sorted order
	};
	const auto at_x = [](float x, float width) { return span(x, x + width); };
	const auto at_y = [](float y) { return box(0, y, 0, 1, y + 2, 1); };
	// In the first case neighbours at most touch, so every cut along x has overlap 0 and the cut
	// after three is expected. In the second, boxes of width 2 at steps of 1 overlap by 1 at each
	// cut inside a run; only the cut between 6 and 10 gives 0, hence groups of five and four. In
	// the third, x and z are the same for all boxes, so only y can separate them.
	const Case cases[] = {
		{"gap after three: the smallest group wins the tie of zero overlaps",
			{at_x(12, 1), at_x(0, 1), at_x(10, 1), at_x(2, 1), at_x(13, 1), at_x(1, 1),
				at_x(14, 1), at_x(11, 1), at_x(15, 1)},
			{1, 5, 3}, {2, 7, 0, 4, 6, 8}},
		{"overlapping run: the gap decides",
			{at_x(0, 2), at_x(1, 2), at_x(2, 2), at_x(3, 2), at_x(4, 2), at_x(10, 2),
				at_x(11, 2), at_x(12, 2), at_x(13, 2)},
			{0, 1, 2, 3, 4}, {5, 6, 7, 8}},
		{"spread along y",
			{at_y(40), at_y(0), at_y(41), at_y(1), at_y(42), at_y(2), at_y(43), at_y(3),
				at_y(44)},
			{1, 3, 5, 7}, {0, 2, 4, 6, 8}},
	};
	for (const auto &c : cases)
	{
		BoxTree tree;
		for (std::uint32_t i = 0; i < c.boxes.size(); ++i)
		{
			tree.add(c.boxes[i], i);
		}
		EXPECT_EQ(entry_ids(tree.get_node(1)), c.first_group) << c.name;
		EXPECT_EQ(entry_ids(tree.get_node(0)), c.second_group) << c.name;
		EXPECT_NO_THROW(tree.check_tree()) << c.name;
	}
}

// Checks forced reinsertion entry by entry. Removing index 0 of A moves 7 into its place, removing
// index 1 moves 6 there, which gives 7, 6, 2, 3, 4, 5; the new element 99 is then appended. B
// receives 0 and 1 behind its own three entries.
TEST(RStarTree, FirstOverflowOfALeafReinsertsTheFirstTwoEntriesAndTheNewOne)
{
	// Root [B, A]; A is full. Its first two entries lie under B in x, so once they leave A
	// and A shrinks, they fit B without overlap; the new element stays with A.
	BoxTree tree;
	const std::uint32_t b = make_chain(tree, 0,
		{{box(100, 10, 0, 101, 11, 1), 10}, {box(105, 15, 0, 106, 16, 1), 11},
			{box(109, 19, 0, 110, 20, 1), 12}});
	// Element 99 lies inside A's volume, x 0 to 110 and y 0 to 5, and outside B's, which starts at
	// y 10, so the insertion goes to A and finds it full.
	const std::uint32_t a = make_chain(tree, 0,
		{{box(100, 0, 0, 101, 1, 1), 0}, {box(108, 0, 0, 110, 1, 1), 1},
			{box(0, 2, 0, 1, 3, 1), 2}, {box(2, 3, 0, 3, 4, 1), 3}, {box(4, 2, 0, 5, 3, 1), 4},
			{box(6, 4, 0, 7, 5, 1), 5}, {box(8, 2, 0, 9, 3, 1), 6},
			{box(9, 4, 0, 10, 5, 1), 7}});
	set_root_children(tree, 1, {b, a});
	ASSERT_NO_THROW(tree.check_tree());

	tree.add(box(5, 3, 0, 6, 4, 1), 99);
	// The table holds the root, A and B. A fourth slot would mean that A had been split instead of
	// having its entries reinserted.
	EXPECT_EQ(tree.get_node_table_size(), 3u) << "no split";
	EXPECT_EQ(entry_ids(tree.get_node(tree.get_root_id())), (std::vector<std::uint32_t>{b, a}));
	EXPECT_EQ(entry_ids(tree.get_node(a)), (std::vector<std::uint32_t>{7, 6, 2, 3, 4, 5, 99}));
	EXPECT_EQ(entry_ids(tree.get_node(b)), (std::vector<std::uint32_t>{10, 11, 12, 0, 1}));
	EXPECT_NO_THROW(tree.check_tree());
}

// Reinsertion is tried once per level within one add. A drops to six entries, but 0, 1 and 99 all
// lie far closer to A than to B at x 100, so they come back and make nine again. This second
// overflow has to split, or the add would keep reinserting the same entries.
TEST(RStarTree, SecondOverflowAtTheSameLevelSplits)
{
	BoxTree tree;
	std::vector<std::pair<AxisAlignedBox, std::uint32_t>> full;
	for (std::uint32_t i = 0; i < 8; ++i)
	{
		full.push_back({span(i * 1.25f, i * 1.25f + 1), i});
	}
	const std::uint32_t a = make_chain(tree, 0, full);
	const std::uint32_t b = make_chain(tree, 0, {{span(100, 101), 10}});
	set_root_children(tree, 1, {a, b});

	tree.add(span(4.5f, 5), 99);
	const auto &root = tree.get_node(tree.get_root_id());
	ASSERT_EQ(root.count, 3u);
	// Ids 0 to 2 belong to the root, A and B, so the node made by the split gets 3 and is appended
	// to the root.
	EXPECT_EQ(entry_ids(root), (std::vector<std::uint32_t>{a, b, 3}));
	// Which half an entry lands in does not matter here, so both halves are joined and compared as
	// a set: nothing lost, nothing doubled, and nothing moved to B.
	std::vector<std::uint32_t> split_ids = entry_ids(tree.get_node(a));
	for (const auto id : entry_ids(tree.get_node(3)))
	{
		split_ids.push_back(id);
	}
	EXPECT_EQ(sorted(split_ids), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 99}));
	EXPECT_NO_THROW(tree.check_tree());
}

TEST(RStarTree, NodeOverflowingAtLevelEightSplitsWithoutReinsertion)
{
	// Root (level 9) [X, D, Y]. Removing element 1 dissolves its whole chain and D, whose
	// remaining chain returns at level 8 into the full X. Reinsertion would send X's first
	// two entries to Y (they lie nearer to it) and X would not split.
	BoxTree tree;
	// X gets eight single-element chains at x 0, 10, up to 70, so it is full before the removal
	// starts. check_tree accepts such nodes with one entry, which is what makes these thin, tall
	// trees possible.
	std::vector<std::uint32_t> x_children;
	for (std::uint32_t i = 0; i < 8; ++i)
	{
		x_children.push_back(make_chain(tree, 7, {{span(i * 10.0f, i * 10.0f + 1), 100 + i}}));
	}
	const std::uint32_t x = tree.new_node_id(8);
	for (const auto child : x_children)
	{
		tree.get_node(x).store(tree.get_node(child).get_merged_volume(), child);
	}
	// The first chain's leaf holds two elements, so removing 1 leaves element 2 behind to be
	// reinserted as a leaf entry, while the kept chain has to return as a whole subtree at its own
	// level.
	const std::uint32_t lost_chain = make_chain(tree, 7, {{span(30, 31), 1}, {span(32, 33), 2}});
	const std::uint32_t kept_chain = make_chain(tree, 7, {{span(50, 51), 3}});
	const std::uint32_t d = tree.new_node_id(8);
	tree.get_node(d).store(tree.get_node(lost_chain).get_merged_volume(), lost_chain);
	tree.get_node(d).store(tree.get_node(kept_chain).get_merged_volume(), kept_chain);
	const std::uint32_t y = tree.new_node_id(8);
	const std::uint32_t y_chain = make_chain(tree, 7, {{span(-5, -4), 4}});
	tree.get_node(y).store(tree.get_node(y_chain).get_merged_volume(), y_chain);
	set_root_children(tree, 9, {x, d, y});
	ASSERT_NO_THROW(tree.check_tree());

	// Element 103 in X has this very volume, so the volume only guides the search and the id
	// decides. The kept chain at x 50 to 51 then lies within X's range of 0 to 71 and becomes its
	// ninth entry.
	tree.remove(span(30, 31), 1);
	const auto &root = tree.get_node(tree.get_root_id());
	ASSERT_EQ(root.count, 3u);
	// Removing D from [X, D, Y] moves Y into index 1, and the node split off from X is appended at
	// index 2.
	EXPECT_EQ(root.ids[0], x);
	EXPECT_EQ(root.ids[1], y);
	EXPECT_EQ(tree.get_node(root.ids[2]).level, 8u);
	EXPECT_EQ(tree.get_node(y).count, 1u);
	EXPECT_EQ(tree.get_node(x).count + tree.get_node(root.ids[2]).count, 9u);
	EXPECT_NO_THROW(tree.check_tree());
	std::vector<std::uint32_t> found;
	// Twelve elements were placed and one removed, so eleven must remain reachable, including
	// element 2, whose leaf was dissolved.
	tree.intersect(span(-100, 100), found);
	EXPECT_EQ(sorted(found),
		(std::vector<std::uint32_t>{2, 3, 4, 100, 101, 102, 103, 104, 105, 106, 107}));
}

// Places 200 boxes on a grid of 10 by 10 by 2 using integer division: id 123 sits at x 3, y 2, z
// 1. The volume can thus be computed again from the id when the element is removed.
TEST(RStarTree, RemovingEveryElementLeavesAnEmptyLeafRoot)
{
	BoxTree tree;
	for (std::uint32_t i = 0; i < 200; ++i)
	{
		tree.add(box(i % 10, i / 10 % 10, i / 100, i % 10 + 0.5f, i / 10 % 10 + 0.5f,
					 i / 100 + 0.5f),
			i);
	}
	// A level above 1 means at least three levels of nodes, so the removals have to shrink the
	// tree more than once.
	ASSERT_GT(tree.get_node(tree.get_root_id()).level, 1u);
	for (std::uint32_t i = 0; i < 200; ++i)
	{
		// 7 and 200 share no factor, so the product modulo 200 visits each id exactly once, in an
		// order unlike the insertion order: 0, 7, 14, up to 196, then 3.
		const std::uint32_t id = (i * 7) % 200;
		tree.remove(box(id % 10, id / 10 % 10, id / 100, id % 10 + 0.5f, id / 10 % 10 + 0.5f,
						id / 100 + 0.5f),
			id);
	}
	EXPECT_TRUE(tree.empty());
	EXPECT_TRUE(tree.get_node(tree.get_root_id()).is_leaf());
	// Every node except the root must have been given back. The table may stay longer than one
	// slot, but the other slots have to be free.
	for (std::uint32_t id = 0; id < tree.get_node_table_size(); ++id)
	{
		EXPECT_EQ(tree.has_node(id), id == tree.get_root_id()) << id;
	}
	EXPECT_NO_THROW(tree.check_tree());
}

// Below an inner root, remove descends only into entries whose volume encloses the given one, so
// the caller has to pass the stored volume or one inside it. A leaf root has no entries to descend
// through, and there the id is enough.
TEST(RStarTree, RemovalFindsOnlyThroughEnclosingEntries)
{
	BoxTree tree;
	for (std::uint32_t i = 0; i < 3; ++i)
	{
		tree.add(span(i * 2.0f, i * 2.0f + 1), i);
	}
	// A leaf root compares ids only.
	tree.remove(span(500, 600), 1);
	EXPECT_EQ(entry_ids(tree.get_node(tree.get_root_id())), (std::vector<std::uint32_t>{0, 2}));

	for (std::uint32_t i = 3; i < 40; ++i)
	{
		tree.add(span(i * 2.0f, i * 2.0f + 1), i);
	}
	// The dump records the tree as text, so comparing it after each failed removal shows that the
	// failure changed nothing.
	const std::wstring before = dump(tree);
	struct Case
	{
		const char *name;
		AxisAlignedBox volume;
		std::uint32_t id;
	};
	// Element 1 was removed above. Element 12 occupies x 24 to 25: the span 20 to 60 contains it
	// but is not enclosed by the entries leading to it, and 70 to 71 is the place of element 35.
	const Case misses[] = {
		{"absent id", span(0, 1), 1},
		{"volume reaching outside the element's subtree", span(20, 60), 12},
		{"volume elsewhere", span(70, 71), 12},
	};
	for (const auto &c : misses)
	{
		const auto e = thrown_by([&] { tree.remove(c.volume, c.id); });
		EXPECT_EQ(e.get_type_name(), L"item_not_found") << c.name;
		EXPECT_EQ(e.get_description(),
			L"Element with id " + std::to_wstring(c.id) + L" is not in the tree.")
			<< c.name;
		EXPECT_EQ(e.get_function(), L"loamwick::RStarTree<8,8,0>::remove");
		EXPECT_EQ(dump(tree), before) << c.name;
	}
	// A volume inside the stored one finds the element.
	tree.remove(AxisAlignedBox(Vec3(24.25f, 0.25f, 0.25f), Vec3(24.75f, 0.75f, 0.75f)), 12);
	std::vector<std::uint32_t> found;
	tree.intersect(span(-1, 100), found);
	EXPECT_EQ(found.size(), 38u); // 40 added, 1 and 12 removed
	EXPECT_EQ(std::count(found.begin(), found.end(), 12u), 0);
	EXPECT_NO_THROW(tree.check_tree());
}

TEST(RStarTree, SphereFarFromTheOriginCanBeRemoved)
{
	// The leaf's sphere is the merge of these two; rounded to nearest it missed one of them.
	const BoundingSphere far(Vec3(3251.6167f, 3962.41675f, 7.09524632f), 7.31575823f);
	const BoundingSphere small(Vec3(3276.45435f, 3972.64478f, 7.78352451f), 2.71207762f);
	// Both elements are tried because a merged sphere that is slightly too small may still enclose
	// one of them. Each pass builds a new tree, since the removal changes it.
	for (const std::uint32_t removed : {1u, 2u})
	{
		SphereTree tree;
		const std::uint32_t leaf = make_chain(tree, 0, {{far, 1}, {small, 2}});
		// A second leaf keeps the root an inner node. With a leaf root the removal would compare
		// ids only and never test the merged sphere.
		const std::uint32_t other = make_chain(tree, 0, {{BoundingSphere(Vec3(0, 0, 0), 1), 3}});
		set_root_children(tree, 1, {leaf, other});
		ASSERT_NO_THROW(tree.check_tree());
		tree.remove(removed == 1 ? far : small, removed);
		std::vector<std::uint32_t> found;
		tree.intersect(BoundingSphere(Vec3(0, 0, 0), 10000), found);
		EXPECT_EQ(sorted(found), (std::vector<std::uint32_t>{3 - removed, 3}));
		EXPECT_NO_THROW(tree.check_tree());
	}
}

// The root owns id 0 from the start, so the first new id is 1. Slots 3 and 1 are freed in that
// order and come back as 1, then 3; handing out the first freed slot first would fail here. Only
// when no slot is free does the table grow, to id 4.
TEST(RStarTree, NodeTableReusesTheLowestFreeId)
{
	BoxTree tree;
	EXPECT_EQ(tree.new_node_id(0), 1u);
	EXPECT_EQ(tree.new_node_id(3), 2u);
	EXPECT_EQ(tree.new_node_id(0), 3u);
	EXPECT_EQ(tree.get_node(2).level, 3u);
	tree.delete_node(3);
	tree.delete_node(1);
	EXPECT_EQ(tree.new_node_id(0), 1u);
	EXPECT_EQ(tree.new_node_id(0), 3u);
	EXPECT_EQ(tree.new_node_id(0), 4u);

	struct Case
	{
		const char *name;
		std::function<void()> call;
		const wchar_t *type;
		const wchar_t *description;
		const wchar_t *function;
	};
	// Id 4 names a slot that existed and was freed, while 9 was never handed out. Both must give
	// the same error, so callers need not tell the two apart.
	tree.delete_node(4);
	const Case cases[] = {
		{"get_node of a freed slot", [&] { tree.get_node(4); }, L"item_not_found",
			L"Node with id 4 is not in the tree.", L"loamwick::RStarTree<8,8,0>::get_node"},
		{"get_node past the table", [&] { tree.get_node(9); }, L"item_not_found",
			L"Node with id 9 is not in the tree.", L"loamwick::RStarTree<8,8,0>::get_node"},
		{"delete_node of a freed slot", [&] { tree.delete_node(4); }, L"item_not_found",
			L"Node with id 4 is not in the tree.", L"loamwick::RStarTree<8,8,0>::delete_node"},
		{"get_index of an absent id", [&] { tree.get_node(0).get_index(7); }, L"item_not_found",
			L"Id 7 no in node 0.", L"loamwick::RStarTreeNode<8,8,0>::get_index"},
	};
	for (const auto &c : cases)
	{
		const auto e = thrown_by(c.call);
		EXPECT_EQ(e.get_type_name(), c.type) << c.name;
		EXPECT_EQ(e.get_description(), c.description) << c.name;
		EXPECT_EQ(e.get_function(), c.function) << c.name;
	}

	// Clearing drops the nodes made above and leaves a single root with id 0, so numbering starts
	// again at 1.
	tree.clear();
	EXPECT_EQ(tree.get_root_id(), 0u);
	EXPECT_EQ(tree.get_node_table_size(), 1u);
	EXPECT_EQ(tree.new_node_id(0), 1u);
}

// Entries are kept dense: removing an index copies the last entry, with its id, volume and cached
// plane, into the gap. Indexes held across a removal may therefore name another entry.
TEST(RStarTree, NodeEntriesStoreAndRemove)
{
	BoxTree::Node node;
	node.level = 0;
	EXPECT_FALSE(node.remove(0)) << "removal from an empty node is refused";
	for (std::uint32_t i = 0; i < 8; ++i)
	{
		// A value other than 0 is planted first, so the 0 seen after store must have been written
		// by store.
		node.plane_caches[i] = 5;
		EXPECT_TRUE(node.store(span(i, i + 1), 10 + i));
		EXPECT_EQ(node.plane_caches[i], 0) << "a stored entry starts with plane 0";
	}
	EXPECT_FALSE(node.store(span(9, 10), 99)) << "a full node refuses";
	EXPECT_EQ(node.count, 8u);
	// Marks the last entry, id 17, whose cached plane must travel with it. If it stayed behind,
	// index 2 would hold the new volume with the removed entry's plane.
	node.plane_caches[7] = 3;
	EXPECT_TRUE(node.remove(2));
	EXPECT_EQ(entry_ids(node), (std::vector<std::uint32_t>{10, 11, 17, 13, 14, 15, 16}));
	EXPECT_TRUE(node.get_volume(2).equals(span(7, 8)));
	EXPECT_EQ(node.plane_caches[2], 3);
	// Index 6 is now the last entry, so nothing has to move and the count just drops to six.
	EXPECT_TRUE(node.remove(6));
	EXPECT_EQ(entry_ids(node), (std::vector<std::uint32_t>{10, 11, 17, 13, 14, 15}));
	EXPECT_TRUE(node.get_merged_volume().equals(span(0, 8)));
	EXPECT_EQ(node.get_index(13), 3u);
}

// The node tests four entries at a time, and a frustum classifies a whole node at once; each
// answer must be the volume's own, bit for bit.
template <typename Node, typename Make>
void check_node_tests_against_the_volumes(Make make, const std::vector<typename Node::Volume> &edge)
{
	// The fixed seed repeats the same volumes and planes on every run, so a reported round can be
	// reproduced.
	std::mt19937 rng(7);
	for (int round = 0; round < 300; ++round)
	{
		Node node;
		node.level = 0;
		std::vector<typename Node::Volume> stored;
		for (unsigned i = 0; i < 8; ++i)
		{
			// In the first eight rounds the slots hold the edge volumes and the query steps
			// through them, so with lists of eight each edge volume meets every other and itself.
			// The list must not be empty, as the query index is taken modulo its size.
			stored.push_back(round < 8 && i < edge.size() ? edge[i] : make(rng));
			node.store(stored.back(), i);
		}
		const auto query = round < 8 ? edge[round % edge.size()] : make(rng);
		float overlaps[8];
		node.volumes.overlap_volumes(query, overlaps);
		const unsigned hits = node.volumes.intersect_mask(query);
		const unsigned holders = node.volumes.enclose_mask(query);
		for (unsigned i = 0; i < 8; ++i)
		{
			// Comparing bit patterns also tells 0 from -0, which an ordinary float comparison
			// treats as equal.
			EXPECT_EQ(std::bit_cast<std::uint32_t>(overlaps[i]),
				std::bit_cast<std::uint32_t>(query.get_overlap_volume(stored[i])))
				<< "round " << round << " entry " << i;
			// Bit i of each mask belongs to entry i. The roles matter for the second one: it asks
			// whether the stored volume encloses the query, which is the question removal asks on
			// its way down.
			EXPECT_EQ((hits >> i) & 1, stored[i].intersects(query) ? 1u : 0u);
			EXPECT_EQ((holders >> i) & 1, stored[i].encloses(query) ? 1u : 0u);
		}

		// The whole node against a frustum at once, against one volume at a time: random and
		// axis-aligned planes through whole coordinates (ties with the edge volumes), random masks,
		// cached planes and entry counts.
		Frustum frustum;
		std::uniform_real_distribution<float> unit(-1, 1), offset(-20, 20);
		std::uniform_int_distribution<int> axis(0, 2), whole(-2, 20), plane_index(0, 15);
		for (unsigned p = 0; p < Frustum::max_planes; ++p)
		{
			Vec4 plane(unit(rng), unit(rng), unit(rng), offset(rng));
			// Even planes are replaced by axis-aligned ones that face up the axis when the index
			// divides by 4 and down otherwise: plane 4 gets +1, plane 2 gets -1. Odd planes keep
			// their random normals, which are not of unit length.
			if (p % 2 == 0)
			{
				plane = Vec4(0, 0, 0, static_cast<float>(whole(rng)));
				plane[axis(rng)] = p % 4 == 0 ? 1.0f : -1.0f;
			}
			frustum.set_plane(p, plane);
		}
		const auto mask = static_cast<std::uint16_t>(rng());
		// Shortens the node to between one and eight entries after all eight were stored, so
		// counts that are not a multiple of four are covered too.
		node.count = 1 + static_cast<unsigned>(rng() % 8);
		for (unsigned i = 0; i < 8; ++i)
		{
			node.plane_caches[i] = static_cast<std::uint8_t>(plane_index(rng));
		}
		// classify_slots updates the caches it is given, so it works on a copy. The node keeps the
		// starting values, which the one-by-one calls below need in order to begin from the same
		// state.
		std::uint8_t caches[8];
		std::copy(std::begin(node.plane_caches), std::end(node.plane_caches), caches);
		unsigned results[8];
		std::uint16_t out_masks[8];
		frustum.classify_slots(node.volumes, node.count, mask, caches, results, out_masks);
		for (unsigned i = 0; i < node.count; ++i)
		{
			std::uint32_t cache = node.plane_caches[i];
			std::uint16_t out_mask = 0;
			const unsigned result = frustum.classify(stored[i], mask, cache, out_mask);
			EXPECT_EQ(results[i], result) << "round " << round << " entry " << i;
			EXPECT_EQ(caches[i], cache) << "round " << round << " entry " << i;
			// The mask is compared only for entries that survive. For a rejected one, just the
			// result and the remembered plane have to agree.
			if (result != plane_outside)
			{
				EXPECT_EQ(out_masks[i], out_mask) << "round " << round << " entry " << i;
			}
		}
	}
}

TEST(RStarTree, NodeTestsAgreeWithTheVolumes)
{
	const auto random_box = [](std::mt19937 &rng)
	{
		std::uniform_real_distribution<float> at(0, 20), size(0, 8);
		// Sizes are never negative, so min plus size always gives a valid box.
		const Vec3 min(at(rng), at(rng), at(rng));
		return AxisAlignedBox(min, min + Vec3(size(rng), size(rng), size(rng)));
	};
	// The edge boxes cover shared faces (0 to 1 against 1 to 2), a box without width at 0.5,
	// duplicates, and a single point at the origin.
	check_node_tests_against_the_volumes<BoxTree::Node>(random_box,
		{span(0, 1), span(1, 2), span(0.5f, 0.5f), span(-1, 0), box(0, 1, 1, 1, 2, 2),
			span(0, 1), span(2, 3), box(0, 0, 0, 0, 0, 0)});

	const auto random_sphere = [](std::mt19937 &rng)
	{
		std::uniform_real_distribution<float> at(0, 20), radius(0, 6);
		return BoundingSphere(Vec3(at(rng), at(rng), at(rng)), radius(rng));
	};
	const auto sphere = [](float x, float r) { return BoundingSphere(Vec3(x, 0, 0), r); };
	// The spheres at 0 and 2 with radius 1 touch from outside, as the distance 2 equals 1 + 1. The
	// sphere at 0 with radius 1 touches the one at 1 with radius 2 from inside, as 1 equals 2 - 1.
	// Radius 0 gives points.
	check_node_tests_against_the_volumes<SphereTree::Node>(random_sphere,
		{sphere(0, 1), sphere(2, 1), sphere(0, 1), sphere(0, 3), sphere(0.5f, 0),
			sphere(0.5f, 0), sphere(1, 2), sphere(3, 2)});
}

TEST(RStarTree, QueriesConvertTheOtherKindOfVolume)
{
	// The element at (3, 3, 0) lies in the box of the sphere of radius 4 at the origin but
	// not in the sphere.
	BoxTree boxes;
	// The corner nearest the origin is about 4.10 away, just beyond the radius 4, while each
	// coordinate stays below 4. Only the conversion of the query to a box makes this element a
	// hit.
	boxes.add(box(2.9f, 2.9f, 0, 3.1f, 3.1f, 0.1f), 1);
	boxes.add(box(1, 0, 0, 1.5f, 0.5f, 0.5f), 2);
	boxes.add(box(4.5f, 0, 0, 5, 1, 1), 3);
	std::vector<std::uint32_t> found;
	boxes.intersect(BoundingSphere(Vec3(0, 0, 0), 4), found);
	EXPECT_EQ(sorted(found), (std::vector<std::uint32_t>{1, 2}));

	// A sphere tree answers a box query with the box's sphere; boxes added become spheres.
	SphereTree spheres;
	spheres.add(BoundingSphere(Vec3(1.5f, 0, 0), 0.25f), 1); // meets the sphere of the box only
	spheres.add(box(10, 10, 10, 12, 12, 12), 2);
	found.clear();
	// The sphere around this box has radius √3, about 1.73. Element 1 reaches down to x 1.25,
	// which is past the box's face at 1 but within that sphere.
	spheres.intersect(box(-1, -1, -1, 1, 1, 1), found);
	EXPECT_EQ(found, (std::vector<std::uint32_t>{1}));
	found.clear();
	// The query's lowest point is z 12.4, above the added box's top at 12. It still hits because
	// the stored sphere, centred at 11 with radius about 1.73, reaches z 12.73.
	spheres.intersect(BoundingSphere(Vec3(11, 11, 12.5f), 0.1f), found); // outside the box
	EXPECT_EQ(found, (std::vector<std::uint32_t>{2}));
	EXPECT_TRUE(spheres.get_bounding_box().is_valid());
	EXPECT_NO_THROW(spheres.check_tree());

	// Touching boxes intersect, touching spheres do not; queries append.
	found.assign({77});
	// The two boxes share only the corner (5, 1, 1). The 77 already in the vector must survive in
	// front of the new hit.
	boxes.intersect(box(5, 1, 1, 6, 2, 2), found);
	EXPECT_EQ(found, (std::vector<std::uint32_t>{77, 3}));
	found.clear();
	// The centres are 1.25 apart and the radii 0.25 and 1 add up to exactly 1.25, so the spheres
	// touch without intersecting.
	spheres.intersect(BoundingSphere(Vec3(2.75f, 0, 0), 1), found);
	EXPECT_TRUE(found.empty());
}

TEST(RStarTree, BoundingVolumesOfBothVariants)
{
	BoxTree boxes;
	boxes.add(box(0, 0, 0, 2, 2, 2), 1);
	boxes.add(box(-2, 0, 0, 0, 1, 1), 2);
	EXPECT_TRUE(boxes.get_bounding_box().equals(box(-2, 0, 0, 2, 2, 2)));
	EXPECT_TRUE(boxes.get_bounding_sphere().equals(enclosing_sphere(box(-2, 0, 0, 2, 2, 2))));

	SphereTree spheres;
	spheres.add(BoundingSphere(Vec3(0, 0, 0), 1), 1);
	spheres.add(BoundingSphere(Vec3(4, 0, 0), 1), 2);
	// The two spheres reach from x -1 to 5, which gives centre 2 and radius 3. The box is then
	// derived from that sphere, so it extends to 3 in y and z although no element goes beyond 1.
	EXPECT_TRUE(spheres.get_bounding_sphere().equals(BoundingSphere(Vec3(2, 0, 0), 3)));
	EXPECT_TRUE(spheres.get_bounding_box().equals(box(-1, -3, -3, 5, 3, 3)));

	spheres.clear();
	EXPECT_TRUE(spheres.empty());
	EXPECT_TRUE(spheres.get_bounding_box().equals(AxisAlignedBox()));
}

TEST(RStarTree, FrustumQuery)
{
	BoxTree tree;
	for (std::uint32_t i = 0; i < 100; ++i)
	{
		tree.add(span(i * 2.0f, i * 2.0f + 1), i);
	}
	std::vector<std::uint32_t> found;
	tree.intersect_frustum(frustum_with_mask(0), found);
	EXPECT_EQ(found.size(), 100u) << "a mask of 0 returns everything";
	found.clear();
	// 0x8000 selects plane 15 alone, the highest bit of the mask, and that one plane is enough to
	// reject everything.
	tree.intersect_frustum(frustum_with_mask(0x8000), found);
	EXPECT_TRUE(found.empty());

	// Planes 1 and 2 keep 10 ≤ x ≤ 100.5: elements 5 to 49, and 50 (100 to 101) straddling.
	Frustum frustum;
	frustum.set_plane(1, Vec4(1, 0, 0, -10));
	frustum.set_plane(2, Vec4(-1, 0, 0, 100.5f));
	// 0x06 sets bits 1 and 2, so only the two planes defined above take part.
	frustum.set_plane_mask(0x06);
	// Visits every entry of the tree and tells the visitor whether the query should have tested
	// it. Root entries are tested; below them, an entry is tested only if each ancestor entry was
	// tested and straddles a plane.
	const auto for_each_node = [&](auto &&visit)
	{
		std::vector<std::pair<std::uint32_t, bool>> pending{{tree.get_root_id(), true}};
		while (!pending.empty())
		{
			const auto [id, tested] = pending.back();
			pending.pop_back();
			auto &node = tree.get_node(id);
			for (unsigned i = 0; i < node.count; ++i)
			{
				visit(node, i, tested);
				if (!node.is_leaf())
				{
					// Only entries that straddle a plane have their children tested.
					const AxisAlignedBox volume = node.get_volume(i);
					const bool straddles = volume.classify(frustum.get_plane(1)) == plane_straddling
						|| volume.classify(frustum.get_plane(2)) == plane_straddling;
					pending.push_back({node.ids[i], tested && straddles});
				}
			}
		}
	};
	// Plane 7 is not in the mask, so an entry that still holds 7 afterwards was not given a
	// rejecting plane by the query.
	for_each_node([](BoxTree::Node &node, unsigned i, bool) { node.plane_caches[i] = 7; });
	found.clear();
	tree.intersect_frustum(frustum, found);
	std::vector<std::uint32_t> expected;
	for (std::uint32_t i = 5; i <= 50; ++i)
	{
		expected.push_back(i);
	}
	EXPECT_EQ(sorted(found), expected);

	// A tested entry that was rejected remembers the rejecting plane; entries below a wholly
	// inside or rejected entry are not tested and keep their cache.
	unsigned remembered = 0;
	for_each_node([&](BoxTree::Node &node, unsigned i, bool tested)
	{
		const AxisAlignedBox volume = node.get_volume(i);
		std::uint8_t expected_cache = 7;
		// An entry cannot lie outside both planes, since that would need x below 10 and above
		// 100.5 at once. The order of these two checks therefore does not matter.
		if (tested && volume.classify(frustum.get_plane(1)) == plane_outside)
		{
			expected_cache = 1;
		}
		if (tested && volume.classify(frustum.get_plane(2)) == plane_outside)
		{
			expected_cache = 2;
		}
		remembered += expected_cache != 7;
		EXPECT_EQ(node.plane_caches[i], expected_cache) << "entry " << node.ids[i];
	});
	// Guards against an empty success: if the query rejected nothing, every cache would stay 7 and
	// the comparisons above would prove little.
	EXPECT_GE(remembered, 2u);
}

TEST(RStarTree, InvalidVolumesAreRefusedAndChangeNothing)
{
	constexpr float nan = std::numeric_limits<float>::quiet_NaN();
	const AxisAlignedBox bad_box = box(1, 0, 0, 0, 1, 1);
	const BoundingSphere bad_sphere(Vec3(0, 0, 0), -1);
	const AxisAlignedBox nan_box = box(0, 0, 0, 1, nan, 1);
	for (unsigned type : {0u, 1u})
	{
		const auto tree = AbstractRStarTree::create(type);
		for (std::uint32_t i = 0; i < 20; ++i)
		{
			tree->add(span(i, i + 0.5f), i);
		}
		// The variant is part of the reported function name, so the expected prefix is built from
		// the type under test.
		const std::wstring prefix = L"loamwick::RStarTree<8,8," + std::to_wstring(type) + L">::";
		std::vector<std::uint32_t> found;
		struct Case
		{
			std::function<void()> call;
			const wchar_t *description;
			const wchar_t *member;
		};
		// The same texts are expected from both variants, so a sphere tree has to check a box as
		// it was given, before converting it; otherwise the message would describe a sphere.
		const Case cases[] = {
			{[&] { tree->add(bad_box, 99); },
				L"Invalid bounding box axis_aligned_box: [min] <1, 0, 0> [max] <0, 1, 1>.",
				L"add"},
			{[&] { tree->add(nan_box, 99); },
				L"Invalid bounding box axis_aligned_box: [min] <0, 0, 0> [max] <1, nan, 1>.",
				L"add"},
			{[&] { tree->add(bad_sphere, 99); },
				L"Invalid bounding sphere sphere: [center] <0, 0, 0> [radius] -1.", L"add"},
			{[&] { tree->remove(bad_box, 3); },
				L"Invalid bounding box axis_aligned_box: [min] <1, 0, 0> [max] <0, 1, 1>.",
				L"remove"},
			{[&] { tree->remove(bad_sphere, 3); },
				L"Invalid bounding sphere sphere: [center] <0, 0, 0> [radius] -1.", L"remove"},
			{[&] { tree->intersect(bad_box, found); },
				L"Invalid bounding box axis_aligned_box: [min] <1, 0, 0> [max] <0, 1, 1>.",
				L"intersect"},
			{[&] { tree->intersect(bad_sphere, found); },
				L"Invalid bounding sphere sphere: [center] <0, 0, 0> [radius] -1.",
				L"intersect"},
		};
		for (const auto &c : cases)
		{
			const auto e = thrown_by(c.call);
			EXPECT_EQ(e.get_type_name(), L"invalid_parameter");
			EXPECT_EQ(e.get_description(), c.description);
			EXPECT_EQ(e.get_function(), prefix + c.member);
		}
		// Refused queries must not have appended anything, and the full query after them shows
		// that the refused calls neither added element 99 nor removed element 3.
		EXPECT_TRUE(found.empty());
		tree->intersect(span(-1, 100), found);
		EXPECT_EQ(found.size(), 20u);
		EXPECT_NO_THROW(tree->check_tree());
	}

	// A valid box near the limit whose sphere is not valid must not enter a sphere tree.
	SphereTree spheres;
	// The box passes its own check, but its enclosing sphere needs a radius of about 5.2e12 and
	// does not. The tree therefore has to check again after the conversion.
	const AxisAlignedBox huge = box(-3e12f, -3e12f, -3e12f, 3e12f, 3e12f, 3e12f);
	ASSERT_TRUE(huge.is_valid());
	const auto e = thrown_by([&] { spheres.add(huge, 1); });
	EXPECT_EQ(e.get_type_name(), L"invalid_parameter");
	EXPECT_EQ(e.get_description().rfind(L"Invalid bounding sphere sphere: [center] <0, 0, 0>", 0),
		0u)
		<< e.get_description();
	EXPECT_TRUE(spheres.empty());
}

TEST(RStarTree, CheckTreeReportsEachBrokenInvariant)
{
	constexpr float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case
	{
		const char *name;
		std::function<void(BoxTree &)> corrupt;
		std::wstring description;
	};
	// The fixture: elements 0 to 8 along x; root 2 over the leaves 0 and 1.
	const Case cases[] = {
		{"an entry volume that is not the merge of its child",
			[](BoxTree &t) { t.get_node(2).set_volume(1, span(0, 5)); },
			L"Bounding volumes axis_aligned_box: [min] <0, 0, 0> [max] <5, 1, 1> and "
			L"axis_aligned_box: [min] <0, 0, 0> [max] <2.5, 1, 1> are not equal."},
		{"an invalid entry volume",
			[](BoxTree &t) { t.get_node(2).set_volume(0, box(0, 0, 0, nan, 1, 1)); },
			L"Invalid bounding volume axis_aligned_box: [min] <0, 0, 0> [max] <nan, 1, 1>."},
		{"an entry naming a free node", [](BoxTree &t) { t.get_node(2).ids[1] = 7; },
			L"Invalid id 7."},
		{"two entries naming one node", [](BoxTree &t) { t.get_node(2).ids[1] = 0; },
			L"Invalid id 0."},
		{"a node with the wrong own id", [](BoxTree &t) { t.get_node(1).id = 5; },
			L"Mismatching id's 5 and 1."},
		{"a node nobody names", [](BoxTree &t) { t.new_node_id(0); }, L"Lost 1 nodes."},
	};
	for (const auto &c : cases)
	{
		// Each corruption gets a new tree, because the damage is not undone and would hide the
		// next one.
		BoxTree tree;
		// The gap between 2.5 and 10 makes the split put the first three elements in node 1, whose
		// volume is then x 0 to 2.5, the figure expected in the first message.
		const float x[] = {0, 1, 2, 10, 11, 12, 13, 14, 15};
		for (std::uint32_t i = 0; i < 9; ++i)
		{
			tree.add(span(x[i], x[i] + 0.5f), i);
		}
		// The corruptions address nodes by fixed ids, so the layout is confirmed first; with
		// another layout they would damage something else and the messages would mislead.
		ASSERT_EQ(tree.get_root_id(), 2u);
		ASSERT_EQ(entry_ids(tree.get_node(1)), (std::vector<std::uint32_t>{0, 1, 2}));
		c.corrupt(tree);
		const auto e = thrown_by([&] { tree.check_tree(); });
		EXPECT_EQ(e.get_type_name(), L"internal_error") << c.name;
		EXPECT_EQ(e.get_description(), c.description) << c.name;
	}
}
