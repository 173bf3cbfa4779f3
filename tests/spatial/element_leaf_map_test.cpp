#include "loamwick/spatial/element_leaf_map.hpp"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

using namespace loamwick;

TEST(ElementLeafMap, AgreesWithAStandardMapThroughRandomSetsAndErases)
{
	// Ids from a narrow range collide and form long runs, which erasing must close up again
	// (including runs that wrap around the end of the table); sequential ids, as the scene
	// gives them, and the largest ids are mixed in.
	struct Case
	{
		const char *name;
		std::uint32_t lowest;
		std::uint32_t highest;
	};
	const Case cases[] = {
		{"narrow range", 0, 300},
		{"top of the range", 0xffffffffu - 300, 0xffffffffu},
		{"wide range", 0, 0xffffffffu},
	};
	for (const auto &c : cases)
	{
		std::mt19937 rng(7);
		std::uniform_int_distribution<std::uint32_t> ids(c.lowest, c.highest);
		ElementLeafMap map;
		std::unordered_map<std::uint32_t, std::uint32_t> expected;
		for (int op = 0; op < 20000; ++op)
		{
			const std::uint32_t id = ids(rng);
			// Growth phases and shrinking phases, so the table fills, grows and empties.
			if (rng() % 100 < ((op / 2000) % 2 == 0 ? 70u : 30u))
			{
				const std::uint32_t leaf = rng() % 1000;
				map.set(id, leaf);
				expected[id] = leaf;
			}
			else
			{
				ASSERT_EQ(map.erase(id), expected.erase(id) == 1) << c.name << ", op " << op;
			}
			if (op % 97 == 0)
			{
				ASSERT_EQ(map.size(), expected.size()) << c.name;
				for (const auto &[key, leaf] : expected)
				{
					ASSERT_EQ(map.find(key), leaf) << c.name << ", op " << op << ", id " << key;
				}
			}
		}
		for (const auto &[key, leaf] : expected)
		{
			EXPECT_EQ(map.find(key), leaf) << c.name;
		}
		EXPECT_LE(map.size() * 4, map.get_memory_size() / 8 * 3) << "at most three quarters full";
		map.clear();
		EXPECT_EQ(map.find(c.lowest), ElementLeafMap::none);
		EXPECT_EQ(map.get_memory_size(), 0u);
	}
}
