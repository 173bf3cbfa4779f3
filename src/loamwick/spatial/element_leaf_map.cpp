/*
 * Keeps an id either in an array indexed by id or in a hash table, never in both. set tries the
 * array first and may widen it, which moves over the hashed ids it now reaches, so an id below the
 * array's size is looked up there alone. count covers both stores, hashed only the table.
 */
#include "loamwick/spatial/element_leaf_map.hpp"

#include <algorithm>
#include <bit>

namespace loamwick
{
	void ElementLeafMap::set(std::uint32_t id, std::uint32_t leaf)
	{
		if (id < direct.size() || widen_direct(id))
		{
			count += direct[id] == none;
			direct[id] = leaf;
			return;
		}
		hash_set(id, leaf);
	}

	bool ElementLeafMap::erase(std::uint32_t id)
	{
		if (id < direct.size())
		{
			if (direct[id] == none)
			{
				return false;
			}
			direct[id] = none;
			--count;
			return true;
		}
		return hash_erase(id);
	}

	void ElementLeafMap::clear()
	{
		std::vector<std::uint32_t>().swap(direct);
		std::vector<Slot>().swap(slots);
		count = 0;
		hashed = 0;
		shift = 64;
	}

	bool ElementLeafMap::widen_direct(std::uint32_t id)
	{
		constexpr std::size_t smallest = 64;
		// For an empty map this is 128, so id 127 goes to the array and id 128 is hashed.
		const std::size_t most = 2 * (count + smallest);
		if (id >= most)
		{
			return false;
		}
		const std::size_t size = std::min(std::max<std::size_t>(id + 1, 2 * direct.size()), most);
		direct.resize(size, none);
		// Hashed ids that the array now reaches move into it.
		if (hashed != 0)
		{
			std::vector<Slot> old;
			old.swap(slots);
			const std::size_t old_hashed = hashed;
			hashed = 0;
			shift = 64;
			count -= old_hashed;
			for (const Slot &slot : old)
			{
				if (slot.leaf == none)
				{
					continue;
				}
				if (slot.id < size)
				{
					direct[slot.id] = slot.leaf;
					++count;
				}
				else
				{
					hash_set(slot.id, slot.leaf);
				}
			}
		}
		return true;
	}

	void ElementLeafMap::hash_set(std::uint32_t id, std::uint32_t leaf)
	{
		// Growing first keeps a slot free, which ends each probe, and gives an empty table its
		// slots before home is called. With 16 slots the 13th id doubles them, as 52 > 48.
		if ((hashed + 1) * 4 > slots.size() * 3)
		{
			grow_hash();
		}
		for (std::size_t i = home(id);; i = next(i))
		{
			Slot &slot = slots[i];
			if (slot.leaf == none)
			{
				slot = {id, leaf};
				++hashed;
				++count;
				return;
			}
			if (slot.id == id)
			{
				slot.leaf = leaf;
				return;
			}
		}
	}

	bool ElementLeafMap::hash_erase(std::uint32_t id)
	{
		if (slots.empty())
		{
			return false;
		}
		std::size_t hole = home(id);
		// An erased slot keeps its old id, so a matching id counts only together with a leaf.
		while (slots[hole].id != id || slots[hole].leaf == none)
		{
			if (slots[hole].leaf == none)
			{
				return false;
			}
			hole = next(hole);
		}
		// Backward shift: later members of the run move into the hole unless that would put
		// them before their home slot, so lookups never meet a gap and need no tombstones.
		for (std::size_t i = next(hole); slots[i].leaf != none; i = next(i))
		{
			const std::size_t wanted = home(slots[i].id);
			// With hole 5 and i 7, an entry whose home is 6 stays and one whose home is 5 moves.
			// The second form covers runs that wrap past the end.
			const bool home_after_hole =
				hole <= i ? (hole < wanted && wanted <= i) : (hole < wanted || wanted <= i);
			if (!home_after_hole)
			{
				slots[hole] = slots[i];
				hole = i;
			}
		}
		slots[hole].leaf = none;
		--hashed;
		--count;
		return true;
	}

	void ElementLeafMap::grow_hash()
	{
		std::vector<Slot> old(slots.empty() ? 16 : slots.size() * 2, Slot{0, none});
		old.swap(slots);
		shift = 64 - static_cast<unsigned>(std::countr_zero(slots.size()));
		// hash_set counts each entry again below, so both totals drop first.
		count -= hashed;
		hashed = 0;
		for (const Slot &slot : old)
		{
			if (slot.leaf != none)
			{
				hash_set(slot.id, slot.leaf);
			}
		}
	}
}
