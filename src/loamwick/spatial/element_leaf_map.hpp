#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace loamwick
{
	/// The leaf that holds each element of an R*-tree, by element id, so that a removal goes
	/// straight to the leaf however many other elements overlap the removed one.
	///
	/// Callers mostly number their elements from 0 (the scene's objects and lights do): such
	/// ids index a plain array of leaves, four bytes an id, which grows only while at least
	/// half of it stays in use. Any other id goes to an open-addressing hash table of (id,
	/// leaf) pairs with linear probing: eight bytes a slot, a power of two of slots, at most
	/// three quarters of them used.
	class ElementLeafMap
	{
	public:
		/// No leaf: the answer for an id that is not in the map, and the mark of a free slot.
		static constexpr std::uint32_t none = 0xffffffffu;

		/// The element's leaf, or `none`.
		std::uint32_t find(std::uint32_t id) const
		{
			if (id < direct.size())
			{
				return direct[id];
			}
			if (slots.empty())
			{
				return none;
			}
			for (std::size_t i = home(id);; i = next(i))
			{
				const Slot &slot = slots[i];
				if (slot.leaf == none || slot.id == id)
				{
					return slot.leaf;
				}
			}
		}
		/// Adds the element or moves it to another leaf; `leaf` must not be `none`.
		void set(std::uint32_t id, std::uint32_t leaf);
		/// Returns whether the element was there.
		bool erase(std::uint32_t id);
		/// Forgets every element and frees the memory.
		void clear();

		/// The number of elements held.
		std::size_t size() const { return count; }
		/// The bytes the map holds on the heap.
		std::size_t get_memory_size() const
		{
			return direct.capacity() * sizeof(std::uint32_t) + slots.capacity() * sizeof(Slot);
		}

	private:
		struct Slot
		{
			std::uint32_t id;
			std::uint32_t leaf;
		};

		/// Fibonacci hashing: the high bits of the product spread runs of ids evenly.
		std::size_t home(std::uint32_t id) const
		{
			return static_cast<std::size_t>((id * 0x9e3779b97f4a7c15ULL) >> shift);
		}
		std::size_t next(std::size_t i) const { return (i + 1) & (slots.size() - 1); }
		/// Makes the array reach the id if it then stays at least half in use.
		bool widen_direct(std::uint32_t id);
		void hash_set(std::uint32_t id, std::uint32_t leaf);
		bool hash_erase(std::uint32_t id);
		void grow_hash();

		std::vector<std::uint32_t> direct;
		std::vector<Slot> slots;
		std::size_t count = 0;
		std::size_t hashed = 0;
		/// 64 less the base-2 logarithm of the number of slots.
		unsigned shift = 64;
	};
}
