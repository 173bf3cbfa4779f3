#pragma once

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/spatial/abstract_rstar_tree.hpp"
#include "loamwick/spatial/element_leaf_map.hpp"
#include "loamwick/spatial/rstar_tree_node.hpp"
#include "loamwick/spatial/rstar_tree_ray.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace loamwick
{
	/// The R*-tree of AbstractRStarTree over boxes (Type 0) or spheres (Type 1). Nodes are held
	/// by value in one table indexed by node id; a free slot has the level `Node::free_level`, and
	/// freed ids are reused lowest first. Every scratch buffer is a member, so that after the
	/// first few operations nothing allocates except a growing node table and element map.
	///
	/// A removal goes from the element's leaf, known from the element map, up its nodes'
	/// parents, and so costs the same however many elements overlap the removed one. What it
	/// finds, and so the tree's shape, is what a search from the root through every entry
	/// that encloses the given volume would find. Nodes changed by hand (through the public
	/// node operations) make the tree rebuild its map and parents at the next removal.
	template <unsigned NodeCapacity, unsigned LeafCapacity, unsigned Type>
	class RStarTree final : public AbstractRStarTree
	{
	public:
		/// A node of the tree.
		using Node = RStarTreeNode<NodeCapacity, LeafCapacity, Type>;
		/// The volume of an entry: a box or a sphere.
		using Volume = typename Node::Volume;
		/// Entries a node holds at most.
		static constexpr unsigned capacity = NodeCapacity;
		/// Forced reinsertion is tracked for levels 0 to 7; higher nodes split at once.
		static constexpr unsigned reinsert_levels = 8;

		RStarTree() { clear(); }

		float get_split_distribution_factor() const override { return split_distribution_factor; }
		void set_split_distribution_factor(float factor) override
		{
			check_factor(factor,
				L"Split distribution factor must be between 0.0 and 1.0, but is %1%.");
			split_distribution_factor = factor;
		}
		float get_reinsert_factor() const override { return reinsert_factor; }
		void set_reinsert_factor(float factor) override
		{
			check_factor(factor, L"Reinsert factor must be between 0.0 and 1.0, but is %1%.");
			reinsert_factor = factor;
		}
		float get_fill_factor() const override { return fill_factor; }
		void set_fill_factor(float factor) override
		{
			check_factor(factor, L"Fill factor must be between 0.0 and 1.0, but is %1%.");
			fill_factor = factor;
		}

		void add(const BoundingSphere &sphere, std::uint32_t id) override
		{
			check_valid(sphere);
			add_stored(convert(sphere), id);
		}
		void add(const AxisAlignedBox &box, std::uint32_t id) override
		{
			check_valid(box);
			add_stored(convert(box), id);
		}
		void remove(const BoundingSphere &sphere, std::uint32_t id) override
		{
			check_valid(sphere);
			remove_stored(convert(sphere), id);
		}
		void remove(const AxisAlignedBox &box, std::uint32_t id) override
		{
			check_valid(box);
			remove_stored(convert(box), id);
		}

		void intersect_frustum(const Frustum &frustum, std::vector<std::uint32_t> &ids) override;
		void intersect(const BoundingSphere &sphere, std::vector<std::uint32_t> &ids) override
		{
			check_valid(sphere);
			intersect_stored(convert(sphere), ids);
		}
		void intersect(const AxisAlignedBox &box, std::vector<std::uint32_t> &ids) override
		{
			check_valid(box);
			intersect_stored(convert(box), ids);
		}

		void clear() override
		{
			nodes.clear();
			free_ids.clear();
			leaves.clear();
			repeated_ids.clear();
			locations_current = true;
			root_id = allocate_node(0);
		}
		unsigned get_type() const override { return Type; }
		unsigned get_node_capacity() const override { return NodeCapacity; }
		unsigned get_leaf_capacity() const override { return LeafCapacity; }
		bool empty() const override { return nodes[root_id].empty(); }
		AxisAlignedBox get_bounding_box() const override
		{
			return to_box(nodes[root_id].get_merged_volume());
		}
		BoundingSphere get_bounding_sphere() const override
		{
			return to_sphere(nodes[root_id].get_merged_volume());
		}
		void check_tree() const override;

		float intersect_ray(const Ray &ray, float max_distance,
			const RayElementTest &test) override;
		void intersect(const Ray &ray, float max_distance,
			std::vector<std::uint32_t> &ids) override;

		/// The nodes that removals have looked at to find the leaves of their elements, since
		/// the tree was made: lets a test see how far a removal searched.
		std::uint64_t get_removal_visit_count() const { return removal_visits; }
		/// The bytes the tree holds on the heap, reserved room included (but not the little
		/// it keeps for ids that were added more than once).
		std::size_t get_memory_size() const
		{
			return nodes.capacity() * sizeof(Node) + leaves.get_memory_size()
				+ (free_ids.capacity() + path.capacity() + dissolved.capacity())
				* sizeof(std::uint32_t)
				+ stack.capacity() * sizeof(StackItem) + ray_queue.capacity() * sizeof(RayItem);
		}
		/// The node at the top.
		std::uint32_t get_root_id() const { return root_id; }
		/// The number of slots of the node table, free ones included.
		std::size_t get_node_table_size() const { return nodes.size(); }
		/// Whether the id names a node in use.
		bool has_node(std::uint32_t id) const
		{
			return id < nodes.size() && nodes[id].level != Node::free_level;
		}
		/// The node of the id; an id of no node in use fails.
		const Node &get_node(std::uint32_t id) const
		{
			if (!has_node(id))
			{
				throw_missing_node(id);
			}
			return nodes[id];
		}
		/// The tree cannot see what the caller does with the node, so its element map and
		/// parents are rebuilt before the next removal.
		Node &get_node(std::uint32_t id)
		{
			if (!has_node(id))
			{
				throw_missing_node(id);
			}
			locations_current = false;
			return nodes[id];
		}
		/// Takes the lowest free slot (or a new one at the end) for an empty node of that level.
		/// May grow the node table: references to nodes do not survive it.
		std::uint32_t new_node_id(std::uint32_t level)
		{
			locations_current = false;
			return allocate_node(level);
		}
		/// Frees the node's slot for a later `new_node_id`.
		void delete_node(std::uint32_t id)
		{
			locations_current = false;
			free_node(id);
		}

	private:
		struct Entry
		{
			Volume volume;
			std::uint32_t id;
		};
		/// One bit per level 0 to 7: whether this insertion has already reinserted at that level.
		using ReinsertFlags = std::uint32_t;

		static Volume convert(const AxisAlignedBox &box)
		{
			if constexpr (Type == 0)
			{
				return box;
			}
			else
			{
				return enclosing_sphere(box);
			}
		}
		static Volume convert(const BoundingSphere &sphere)
		{
			if constexpr (Type == 0)
			{
				return enclosing_box(sphere);
			}
			else
			{
				return sphere;
			}
		}
		static AxisAlignedBox to_box(const Volume &volume)
		{
			if constexpr (Type == 0)
			{
				return volume;
			}
			else
			{
				return enclosing_box(volume);
			}
		}
		static BoundingSphere to_sphere(const Volume &volume)
		{
			if constexpr (Type == 0)
			{
				return enclosing_sphere(volume);
			}
			else
			{
				return volume;
			}
		}
		static bool same_bits(const Volume &a, const Volume &b)
		{
			return std::memcmp(&a, &b, sizeof(Volume)) == 0;
		}

		// The derived numbers, bounded where a factor would leave a node or a split group empty.
		unsigned smallest_split_group() const
		{
			const auto m = static_cast<unsigned>(split_distribution_factor * (capacity + 1));
			return std::clamp(m, 1u, (capacity + 2) / 2);
		}
		unsigned reinsert_count() const
		{
			return std::min(static_cast<unsigned>(reinsert_factor * capacity), capacity - 1);
		}
		unsigned dissolve_below() const
		{
			return std::max(static_cast<unsigned>(fill_factor * capacity), 1u);
		}

		void add_stored(const Volume &volume, std::uint32_t id)
		{
			// A box at the edge of the valid range can have an enclosing sphere beyond it.
			check_valid(volume);
			if (locations_current)
			{
				note_added(id);
			}
			ReinsertFlags flags = 0;
			insert_at_level(volume, id, 0, flags);
		}
		void remove_stored(const Volume &volume, std::uint32_t id,
			SourceLocation where = SourceLocation::current());

		std::uint32_t allocate_node(std::uint32_t level);
		void free_node(std::uint32_t id,
			SourceLocation where = SourceLocation::current());
		void store_entry(std::uint32_t node_id, const Volume &volume, std::uint32_t id)
		{
			nodes[node_id].store(volume, id);
			record_entry(node_id, id);
		}
		/// Records that the node holds the entry: as an element's leaf, or as a child's parent.
		void record_entry(std::uint32_t node_id, std::uint32_t id);
		bool is_repeated(std::uint32_t id) const
		{
			return !repeated_ids.empty() && repeated_ids.count(id) != 0;
		}
		void note_added(std::uint32_t id);
		void note_removed(std::uint32_t id);
		/// Fills the path from the root down to the leaf's parent when every entry on the way
		/// encloses the volume.
		bool locate(std::uint32_t leaf_id, const Volume &volume);
		void rebuild_locations();
		void intersect_stored(const Volume &volume, std::vector<std::uint32_t> &ids);
		/// Appends, depth first in slot order, the elements of every leaf entry that
		/// mask_of(node) marks, descending into the inner entries it marks.
		template <typename MaskOf>
		void collect_met(std::vector<std::uint32_t> &ids, MaskOf &&mask_of);

		void insert_at_level(const Volume &volume, std::uint32_t id, std::uint32_t level,
			ReinsertFlags &flags);
		std::uint32_t choose_node(const Volume &volume, std::uint32_t level);
		unsigned choose_entry(const Node &node, const Volume &volume) const;
		void insert_into(std::uint32_t node_id, const Volume &volume, std::uint32_t id,
			ReinsertFlags &flags);
		void adjust_upward(std::uint32_t node_id);
		void reinsert(std::uint32_t node_id, const Volume &volume, std::uint32_t id,
			ReinsertFlags &flags);
		void split(std::uint32_t node_id, const Volume &volume, std::uint32_t id,
			ReinsertFlags &flags);
		/// Sorts the items, returns how many of them form the first group.
		unsigned distribute(Entry (&items)[capacity + 1]) const;

		bool find_leaf(std::uint32_t node_id, const Volume &volume, std::uint32_t id,
			std::uint32_t &leaf_id);
		void condense(std::uint32_t leaf_id);

		void collect_subtree(std::uint32_t node_id, std::vector<std::uint32_t> &ids);
		void reserve_stack();

		void sub_check_node(const Volume &expected, std::vector<std::uint8_t> &unvisited,
			std::size_t &remaining, std::uint32_t expected_id) const;

		template <typename Given>
		static void check_valid(const Given &volume,
			SourceLocation where = SourceLocation::current())
		{
			if (volume.is_valid()) [[likely]]
			{
				return;
			}
			if constexpr (std::is_same_v<Given, AxisAlignedBox>)
			{
				throw invalid_parameter(
					format_message(L"Invalid bounding box %1%.", volume), where);
			}
			else if constexpr (std::is_same_v<Given, Ray>)
			{
				throw invalid_parameter(format_message(L"Invalid ray %1%.", volume), where);
			}
			else
			{
				throw invalid_parameter(
					format_message(L"Invalid bounding sphere %1%.", volume), where);
			}
		}
		static void check_factor(float factor, const wchar_t *message,
			SourceLocation where = SourceLocation::current())
		{
			if (!(factor >= 0.0f && factor <= 1.0f))
			{
				throw invalid_parameter(format_message(message, factor), where);
			}
		}
		static void check_ray(const Ray &ray, float max_distance,
			SourceLocation where = SourceLocation::current())
		{
			check_valid(ray, where);
			if (!(max_distance >= 0.0f))
			{
				throw invalid_parameter(
					format_message(L"Invalid ray length %1%.", max_distance), where);
			}
		}
		[[noreturn]] static void throw_missing_node(std::uint32_t id,
			SourceLocation where = SourceLocation::current())
		{
			throw item_not_found(
				format_message(L"Node with id %1% is not in the tree.", id), where);
		}

		std::uint32_t root_id = 0;
		std::vector<Node> nodes;
		std::uint64_t removal_visits = 0;
		ElementLeafMap leaves;
		/// Ids the caller added more than once, with their number of copies. The map cannot
		/// tell the copies apart, so removals of these search from the root.
		std::unordered_map<std::uint32_t, std::uint32_t> repeated_ids;
		/// False once nodes were changed by hand: the map and the parents may be stale.
		bool locations_current = true;
		float split_distribution_factor = 0.4f;
		float reinsert_factor = 0.3f;
		float fill_factor = 0.5f;

		/// Lowest free node id on top (a min-heap).
		std::vector<std::uint32_t> free_ids;
		/// Ancestors of the node being worked on, root first.
		std::vector<std::uint32_t> path;
		std::vector<std::uint32_t> dissolved;
		struct StackItem
		{
			std::uint32_t node_id;
			std::uint16_t mask;
			bool whole;
		};
		std::vector<StackItem> stack;
		/// A node or an element waiting in a ray query, by the distance at which the ray
		/// enters its volume.
		struct RayItem
		{
			float entry;
			std::uint32_t id;
			bool element;
		};
		/// The ray query's min-heap by entry distance.
		std::vector<RayItem> ray_queue;
	};

	template <unsigned N, unsigned L, unsigned T>
	std::uint32_t RStarTree<N, L, T>::allocate_node(std::uint32_t level)
	{
		std::uint32_t id;
		if (!free_ids.empty())
		{
			std::pop_heap(free_ids.begin(), free_ids.end(), std::greater<>());
			id = free_ids.back();
			free_ids.pop_back();
		}
		else
		{
			id = static_cast<std::uint32_t>(nodes.size());
			nodes.emplace_back();
		}
		if (nodes[id].level != Node::free_level)
		{
			throw internal_error(format_message(L"Node at id %1% is not null.", id));
		}
		Node &node = nodes[id];
		node.count = 0;
		node.level = level;
		node.id = id;
		node.parent = Node::no_parent;
		return id;
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::free_node(std::uint32_t id, SourceLocation where)
	{
		if (!has_node(id))
		{
			throw_missing_node(id, where);
		}
		nodes[id].level = Node::free_level;
		nodes[id].count = 0;
		free_ids.push_back(id);
		std::push_heap(free_ids.begin(), free_ids.end(), std::greater<>());
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::insert_at_level(const Volume &volume, std::uint32_t id,
		std::uint32_t level, ReinsertFlags &flags)
	{
		path.clear();
		insert_into(choose_node(volume, level), volume, id, flags);
	}

	template <unsigned N, unsigned L, unsigned T>
	std::uint32_t RStarTree<N, L, T>::choose_node(const Volume &volume, std::uint32_t level)
	{
		std::uint32_t node_id = root_id;
		for (;;)
		{
			const Node &node = nodes[node_id];
			if (node.is_leaf() || node.level == level)
			{
				return node_id;
			}
			path.push_back(node_id);
			node_id = node.ids[choose_entry(node, volume)];
		}
	}

	template <unsigned N, unsigned L, unsigned T>
	unsigned RStarTree<N, L, T>::choose_entry(const Node &node, const Volume &volume) const
	{
		constexpr float good_enough = 0.00001f;
		unsigned best = 0;
		float best_cost = FLT_MAX;
		float overlaps[capacity];
		for (unsigned i = 0; i < node.count; ++i)
		{
			const Volume entry = node.get_volume(i);
			Volume enlarged = entry;
			enlarged.merge(volume);
			float cost;
			if (node.level == 1)
			{
				// Children are leaves: least overlap with the siblings. Overlaps are never
				// negative, so once the sum reaches the best cost this entry cannot win.
				node.volumes.overlap_volumes(enlarged, overlaps);
				cost = 0.0f;
				for (unsigned j = 0; j < node.count && cost < best_cost; ++j)
				{
					if (j != i)
					{
						cost += overlaps[j];
					}
				}
			}
			else
			{
				cost = enlarged.get_volume() - entry.get_volume();
			}
			if (cost < good_enough)
			{
				return i;
			}
			if (cost < best_cost)
			{
				best_cost = cost;
				best = i;
			}
		}
		return best;
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::insert_into(std::uint32_t node_id, const Volume &volume,
		std::uint32_t id, ReinsertFlags &flags)
	{
		Node &node = nodes[node_id];
		if (!node.is_full())
		{
			store_entry(node_id, volume, id);
			adjust_upward(node_id);
			return;
		}
		const ReinsertFlags level_flag = node.level < reinsert_levels ? 1u << node.level : 0u;
		if (node_id != root_id && level_flag != 0 && (flags & level_flag) == 0)
		{
			flags |= level_flag;
			reinsert(node_id, volume, id, flags);
			return;
		}
		split(node_id, volume, id, flags);
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::adjust_upward(std::uint32_t node_id)
	{
		while (!path.empty())
		{
			const std::uint32_t parent_id = path.back();
			path.pop_back();
			Node &parent = nodes[parent_id];
			const unsigned i = parent.get_index(node_id);
			const Volume merged = nodes[node_id].get_merged_volume();
			// Every stored entry is the exact merge of its child, so an unchanged entry leaves
			// every ancestor unchanged as well.
			if (same_bits(parent.get_volume(i), merged))
			{
				path.clear();
				return;
			}
			parent.set_volume(i, merged);
			node_id = parent_id;
		}
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::reinsert(std::uint32_t node_id, const Volume &volume,
		std::uint32_t id, ReinsertFlags &flags)
	{
		Entry items[capacity];
		const unsigned moved = reinsert_count();
		Node &node = nodes[node_id];
		for (unsigned i = 0; i < moved; ++i)
		{
			items[i] = {node.get_volume(i), node.ids[i]};
		}
		for (unsigned i = 0; i < moved; ++i)
		{
			node.remove(node.get_index(items[i].id));
		}
		items[moved] = {volume, id};
		const std::uint32_t level = node.level;
		adjust_upward(node_id);
		for (unsigned i = 0; i <= moved; ++i)
		{
			insert_at_level(items[i].volume, items[i].id, level, flags);
		}
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::split(std::uint32_t node_id, const Volume &volume, std::uint32_t id,
		ReinsertFlags &flags)
	{
		const std::uint32_t level = nodes[node_id].level;
		const std::uint32_t sibling_id = allocate_node(level);
		Node &node = nodes[node_id];
		Node &sibling = nodes[sibling_id];

		Entry items[capacity + 1];
		for (unsigned i = 0; i < capacity; ++i)
		{
			items[i] = {node.get_volume(i), node.ids[i]};
		}
		items[capacity] = {volume, id};
		const unsigned first = distribute(items);
		for (unsigned i = 0; i < first; ++i)
		{
			store_entry(sibling_id, items[i].volume, items[i].id);
		}
		node.count = 0;
		for (unsigned i = first; i <= capacity; ++i)
		{
			// Only the new entry is not yet recorded as N's.
			node.store(items[i].volume, items[i].id);
			if (items[i].id == id)
			{
				record_entry(node_id, id);
			}
		}

		const Volume node_volume = node.get_merged_volume();
		const Volume sibling_volume = sibling.get_merged_volume();
		if (!path.empty())
		{
			const std::uint32_t parent_id = path.back();
			path.pop_back();
			Node &parent = nodes[parent_id];
			parent.set_volume(parent.get_index(node_id), node_volume);
			insert_into(parent_id, sibling_volume, sibling_id, flags);
		}
		else if (node_id == root_id)
		{
			const std::uint32_t new_root_id = allocate_node(level + 1);
			store_entry(new_root_id, node_volume, node_id);
			store_entry(new_root_id, sibling_volume, sibling_id);
			root_id = new_root_id;
		}
	}

	template <unsigned N, unsigned L, unsigned T>
	unsigned RStarTree<N, L, T>::distribute(Entry (&items)[capacity + 1]) const
	{
		constexpr unsigned count = capacity + 1;
		using Order = std::uint8_t[count];
		const unsigned smallest = smallest_split_group();
		const unsigned largest = std::min(capacity + 2 - smallest, capacity);
		// Copies of one volume (elements piled up at one spot) make every sort keep its order
		// and every sum and overlap equal, so the smallest first group wins.
		if (std::all_of(items + 1, items + count,
				[&](const Entry &item) { return same_bits(item.volume, items[0].volume); }))
		{
			return smallest;
		}

		// The lists are orders of item indexes, sorted by bounds looked up once.
		float lower_bounds[3][count];
		float upper_bounds[3][count];
		for (unsigned i = 0; i < count; ++i)
		{
			for (int axis = 0; axis < 3; ++axis)
			{
				lower_bounds[axis][i] = items[i].volume.get_lower_bound(axis);
				upper_bounds[axis][i] = items[i].volume.get_upper_bound(axis);
			}
		}
		// Insertion sort: stable, and no allocation for nine items.
		auto sort_by = [](Order &order, const float (&keys)[count])
		{
			for (unsigned i = 1; i < count; ++i)
			{
				const std::uint8_t item = order[i];
				const float key = keys[item];
				unsigned j = i;
				while (j > 0 && key < keys[order[j - 1]])
				{
					order[j] = order[j - 1];
					--j;
				}
				order[j] = item;
			}
		};

		// prefix[k] is the merge of the first k items, suffix[k] that of the items from k on.
		Volume prefix[count + 1];
		Volume suffix[count + 1];
		auto merge_groups = [&](const Order &order)
		{
			prefix[1] = items[order[0]].volume;
			for (unsigned k = 2; k <= largest; ++k)
			{
				prefix[k] = prefix[k - 1];
				prefix[k].merge(items[order[k - 1]].volume);
			}
			if constexpr (T == 0)
			{
				// Boxes merge the same in any order: grow the suffixes from the end.
				suffix[count - 1] = items[order[count - 1]].volume;
				for (unsigned k = count - 1; k-- > smallest;)
				{
					suffix[k] = suffix[k + 1];
					suffix[k].merge(items[order[k]].volume);
				}
			}
			else
			{
				for (unsigned k = smallest; k <= largest; ++k)
				{
					suffix[k] = items[order[k]].volume;
					for (unsigned j = k + 1; j < count; ++j)
					{
						suffix[k].merge(items[order[j]].volume);
					}
				}
			}
		};
		auto margin_sum = [&](const Order &order)
		{
			merge_groups(order);
			float sum = 0.0f;
			for (unsigned k = smallest; k <= largest; ++k)
			{
				sum += prefix[k].get_margin() + suffix[k].get_margin();
			}
			return sum;
		};

		Order by_upper;
		Order by_lower;
		for (unsigned i = 0; i < count; ++i)
		{
			by_upper[i] = by_lower[i] = static_cast<std::uint8_t>(i);
		}
		float best = FLT_MAX;
		int best_axis = 0;
		bool best_by_lower = false;
		for (int axis = 0; axis < 3; ++axis)
		{
			sort_by(by_upper, upper_bounds[axis]);
			sort_by(by_lower, lower_bounds[axis]);
			const float upper_sum = margin_sum(by_upper);
			// Equal orders give equal sums.
			const float lower_sum = std::equal(by_upper, by_upper + count, by_lower)
				? upper_sum
				: margin_sum(by_lower);
			const bool lower_wins = lower_sum < upper_sum;
			const float value = lower_wins ? lower_sum : upper_sum;
			if (value < best)
			{
				best = value;
				best_axis = axis;
				best_by_lower = lower_wins;
			}
		}
		// The upper-bound list is sorted once more, from the order the last axis left it in.
		sort_by(by_upper, best_by_lower ? lower_bounds[best_axis] : upper_bounds[best_axis]);
		merge_groups(by_upper);
		unsigned best_first = smallest;
		float best_overlap = FLT_MAX;
		for (unsigned k = smallest; k <= largest; ++k)
		{
			const float overlap = prefix[k].get_overlap_volume(suffix[k]);
			if (overlap < best_overlap)
			{
				best_overlap = overlap;
				best_first = k;
			}
		}
		Entry sorted[count];
		for (unsigned i = 0; i < count; ++i)
		{
			sorted[i] = items[by_upper[i]];
		}
		std::copy(std::begin(sorted), std::end(sorted), items);
		return best_first;
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::remove_stored(const Volume &volume, std::uint32_t id,
		SourceLocation where)
	{
		if (!locations_current)
		{
			rebuild_locations();
		}
		path.clear();
		std::uint32_t leaf_id = 0;
		bool found;
		if (is_repeated(id))
		{
			found = find_leaf(root_id, volume, id, leaf_id);
		}
		else
		{
			leaf_id = leaves.find(id);
			found = leaf_id != ElementLeafMap::none && locate(leaf_id, volume);
		}
		if (!found)
		{
			path.clear();
			throw item_not_found(
				format_message(L"Element with id %1% is not in the tree.", id), where);
		}
		Node &leaf = nodes[leaf_id];
		leaf.remove(leaf.get_index(id));
		note_removed(id);
		condense(leaf_id);
	}

	template <unsigned N, unsigned L, unsigned T>
	bool RStarTree<N, L, T>::locate(std::uint32_t leaf_id, const Volume &volume)
	{
		++removal_visits;
		for (std::uint32_t child_id = leaf_id; child_id != root_id;)
		{
			++removal_visits;
			const Node &parent = nodes[nodes[child_id].parent];
			if (!parent.get_volume(parent.get_index(child_id)).encloses(volume))
			{
				path.clear();
				return false;
			}
			path.push_back(parent.id);
			child_id = parent.id;
		}
		std::reverse(path.begin(), path.end());
		return true;
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::record_entry(std::uint32_t node_id, std::uint32_t id)
	{
		if (!locations_current)
		{
			return;
		}
		if (!nodes[node_id].is_leaf())
		{
			nodes[id].parent = node_id;
		}
		else if (!is_repeated(id))
		{
			leaves.set(id, node_id);
		}
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::note_added(std::uint32_t id)
	{
		if (!repeated_ids.empty())
		{
			const auto found = repeated_ids.find(id);
			if (found != repeated_ids.end())
			{
				++found->second;
				return;
			}
		}
		if (leaves.erase(id))
		{
			repeated_ids.emplace(id, 2);
		}
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::note_removed(std::uint32_t id)
	{
		if (!repeated_ids.empty())
		{
			const auto found = repeated_ids.find(id);
			if (found != repeated_ids.end())
			{
				// The last copy stays searched for: which leaf holds it is not known.
				if (--found->second == 0)
				{
					repeated_ids.erase(found);
				}
				return;
			}
		}
		leaves.erase(id);
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::rebuild_locations()
	{
		leaves.clear();
		repeated_ids.clear();
		locations_current = true;
		// Hand-made trees may name a node twice or loop back: each node is entered once.
		std::vector<std::uint8_t> entered(nodes.size(), 0);
		std::vector<std::uint32_t> pending{root_id};
		entered[root_id] = 1;
		while (!pending.empty())
		{
			const Node &node = nodes[pending.back()];
			pending.pop_back();
			for (unsigned i = 0; i < node.count; ++i)
			{
				const std::uint32_t id = node.ids[i];
				if (node.is_leaf())
				{
					note_added(id);
					if (!is_repeated(id))
					{
						leaves.set(id, node.id);
					}
				}
				else if (has_node(id) && entered[id] == 0)
				{
					entered[id] = 1;
					nodes[id].parent = node.id;
					pending.push_back(id);
				}
			}
		}
	}

	template <unsigned N, unsigned L, unsigned T>
	bool RStarTree<N, L, T>::find_leaf(std::uint32_t node_id, const Volume &volume,
		std::uint32_t id, std::uint32_t &leaf_id)
	{
		++removal_visits;
		const Node &node = nodes[node_id];
		if (node.is_leaf())
		{
			if (!node.contains(id))
			{
				return false;
			}
			leaf_id = node_id;
			return true;
		}
		path.push_back(node_id);
		for (unsigned mask = node.volumes.enclose_mask(volume) & node.entry_mask(); mask != 0;
			mask &= mask - 1)
		{
			if (find_leaf(node.ids[std::countr_zero(mask)], volume, id, leaf_id))
			{
				return true;
			}
		}
		path.pop_back();
		return false;
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::condense(std::uint32_t leaf_id)
	{
		// A node left without entries has no volume to give its parent: it always dissolves.
		const unsigned threshold = dissolve_below();
		dissolved.clear();
		std::uint32_t child_id = leaf_id;
		while (!path.empty())
		{
			const std::uint32_t parent_id = path.back();
			path.pop_back();
			Node &parent = nodes[parent_id];
			const unsigned i = parent.get_index(child_id);
			const Node &child = nodes[child_id];
			if (child.count >= threshold)
			{
				parent.set_volume(i, child.get_merged_volume());
			}
			else
			{
				parent.remove(i);
				dissolved.push_back(child_id);
			}
			child_id = parent_id;
		}

		Node &root = nodes[root_id];
		if (!root.is_leaf() && root.count == 1)
		{
			const std::uint32_t old_root_id = root_id;
			root_id = root.ids[0];
			free_node(old_root_id);
		}
		else if (!root.is_leaf() && root.count == 0)
		{
			// Only possible when a fill factor below 1/8 let a root keep a single child.
			root.level = 0;
		}

		for (const std::uint32_t node_id : dissolved)
		{
			const Node taken = nodes[node_id];
			free_node(node_id);
			for (unsigned i = 0; i < taken.count; ++i)
			{
				ReinsertFlags flags = 0;
				insert_at_level(taken.get_volume(i), taken.ids[i], taken.level, flags);
			}
		}
		dissolved.clear();
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::reserve_stack()
	{
		// Depth first: at most capacity - 1 pending siblings per level plus the current node.
		const std::size_t needed = (nodes[root_id].level + 1) * capacity + 1;
		if (stack.size() < needed)
		{
			stack.resize(needed);
		}
	}

	template <unsigned N, unsigned L, unsigned T>
	template <typename MaskOf>
	void RStarTree<N, L, T>::collect_met(std::vector<std::uint32_t> &ids, MaskOf &&mask_of)
	{
		reserve_stack();
		StackItem *const bottom = stack.data();
		StackItem *top = bottom;
		*top++ = {root_id, 0, false};
		while (top != bottom)
		{
			const Node &node = nodes[(--top)->node_id];
			unsigned mask = mask_of(node);
			if (node.is_leaf())
			{
				for (; mask != 0; mask &= mask - 1)
				{
					ids.push_back(node.ids[std::countr_zero(mask)]);
				}
				continue;
			}
			// Pushed last to first so that children are visited in slot order.
			while (mask != 0)
			{
				const unsigned i = 31 - static_cast<unsigned>(std::countl_zero(mask));
				mask &= ~(1u << i);
				*top++ = {node.ids[i], 0, false};
			}
		}
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::intersect_stored(const Volume &volume, std::vector<std::uint32_t> &ids)
	{
		collect_met(ids,
			[&](const Node &node) { return node.volumes.intersect_mask(volume) & node.entry_mask(); });
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::collect_subtree(std::uint32_t node_id, std::vector<std::uint32_t> &ids)
	{
		const Node &node = nodes[node_id];
		if (node.is_leaf())
		{
			ids.insert(ids.end(), node.ids, node.ids + node.count);
			return;
		}
		for (unsigned i = 0; i < node.count; ++i)
		{
			collect_subtree(node.ids[i], ids);
		}
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::intersect_frustum(const Frustum &frustum,
		std::vector<std::uint32_t> &ids)
	{
		reserve_stack();
		StackItem *const bottom = stack.data();
		StackItem *top = bottom;
		*top++ = {root_id, frustum.get_plane_mask(), false};
		while (top != bottom)
		{
			const StackItem item = *--top;
			if (item.whole)
			{
				collect_subtree(item.node_id, ids);
				continue;
			}
			Node &node = nodes[item.node_id];
			std::uint16_t out_masks[capacity];
			unsigned results[capacity];
			frustum.classify_slots(node.volumes, node.count, item.mask, node.plane_caches, results,
				out_masks);
			if (node.is_leaf())
			{
				for (unsigned i = 0; i < node.count; ++i)
				{
					if (results[i] != plane_outside)
					{
						ids.push_back(node.ids[i]);
					}
				}
				continue;
			}
			for (unsigned i = node.count; i-- > 0;)
			{
				if (results[i] != plane_outside)
				{
					*top++ = {node.ids[i], out_masks[i], results[i] == plane_inside};
				}
			}
		}
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::check_tree() const
	{
		std::vector<std::uint8_t> unvisited(nodes.size(), 0);
		std::size_t remaining = 0;
		for (std::uint32_t id = 0; id < nodes.size(); ++id)
		{
			if (has_node(id) && id != root_id)
			{
				unvisited[id] = 1;
				++remaining;
			}
		}
		if (remaining == 0)
		{
			return;
		}
		sub_check_node(nodes[root_id].get_merged_volume(), unvisited, remaining, root_id);
		if (remaining != 0)
		{
			throw internal_error(format_message(L"Lost %1% nodes.", remaining));
		}
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::sub_check_node(const Volume &expected,
		std::vector<std::uint8_t> &unvisited, std::size_t &remaining,
		std::uint32_t expected_id) const
	{
		if (!expected.is_valid())
		{
			throw internal_error(format_message(L"Invalid bounding volume %1%.", expected));
		}
		const Node &node = get_node(expected_id);
		const Volume merged = node.get_merged_volume();
		if (!expected.equals(merged))
		{
			throw internal_error(
				format_message(L"Bounding volumes %1% and %2% are not equal.", expected, merged));
		}
		if (node.id != expected_id)
		{
			throw internal_error(
				format_message(L"Mismatching id's %1% and %2%.", node.id, expected_id));
		}
		if (node.is_leaf() || node.empty())
		{
			return;
		}
		for (unsigned i = 0; i < node.count; ++i)
		{
			const std::uint32_t child_id = node.ids[i];
			if (child_id >= unvisited.size() || unvisited[child_id] == 0)
			{
				throw internal_error(format_message(L"Invalid id %1%.", child_id));
			}
			unvisited[child_id] = 0;
			--remaining;
			sub_check_node(node.get_volume(i), unvisited, remaining, child_id);
		}
	}

	template <unsigned N, unsigned L, unsigned T>
	float RStarTree<N, L, T>::intersect_ray(const Ray &ray, float max_distance,
		const RayElementTest &test)
	{
		check_ray(ray, max_distance);
		const auto later = [](const RayItem &a, const RayItem &b) { return a.entry > b.entry; };
		float nearest = std::numeric_limits<float>::infinity();
		float limit = max_distance;
		ray_queue.clear();
		ray_queue.push_back({0.0f, root_id, false});
		while (!ray_queue.empty())
		{
			std::pop_heap(ray_queue.begin(), ray_queue.end(), later);
			const RayItem item = ray_queue.back();
			ray_queue.pop_back();
			if (item.entry > limit)
			{
				break;
			}
			if (item.element)
			{
				const float hit = test(item.id, item.entry);
				if (hit < nearest)
				{
					nearest = hit;
					limit = std::min(max_distance, nearest + nearest * ray_distance_slack);
				}
				continue;
			}
			const Node &node = nodes[item.id];
			float entries[capacity];
			for (unsigned mask = ray_entry_mask(node, ray, limit, entries); mask != 0;
				mask &= mask - 1)
			{
				const unsigned i = static_cast<unsigned>(std::countr_zero(mask));
				ray_queue.push_back({entries[i], node.ids[i], node.is_leaf()});
				std::push_heap(ray_queue.begin(), ray_queue.end(), later);
			}
		}
		ray_queue.clear();
		return nearest;
	}

	template <unsigned N, unsigned L, unsigned T>
	void RStarTree<N, L, T>::intersect(const Ray &ray, float max_distance,
		std::vector<std::uint32_t> &ids)
	{
		check_ray(ray, max_distance);
		collect_met(ids, [&](const Node &node) {
			float entries[capacity];
			return ray_entry_mask(node, ray, max_distance, entries);
		});
	}

	extern template class RStarTree<8, 8, 0>;
	extern template class RStarTree<8, 8, 1>;
}
