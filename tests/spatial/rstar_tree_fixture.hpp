#pragma once

#include "loamwick/spatial/rstar_tree.hpp"

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace loamwick::test
{
	using BoxTree = RStarTree<8, 8, 0>;
	using SphereTree = RStarTree<8, 8, 1>;

	/// A box from x0 to x1 that is 0 to 1 in y and z, so that trees of them behave as 1D.
	inline AxisAlignedBox span(float x0, float x1)
	{
		return AxisAlignedBox(Vec3(x0, 0, 0), Vec3(x1, 1, 1));
	}

	inline AxisAlignedBox box(float x0, float y0, float z0, float x1, float y1, float z1)
	{
		return AxisAlignedBox(Vec3(x0, y0, z0), Vec3(x1, y1, z1));
	}

	/// Every node reachable from the root with its level and entries, then the occupied slots
	/// of the node table: equal dumps mean equal trees.
	template <typename Tree>
	std::wstring dump(const Tree &tree)
	{
		std::wostringstream s;
		std::vector<std::uint32_t> pending{tree.get_root_id()};
		while (!pending.empty())
		{
			const auto &node = tree.get_node(pending.back());
			pending.pop_back();
			s << L"node " << node.id << L" level " << node.level << L":";
			for (unsigned i = 0; i < node.count; ++i)
			{
				s << L" " << node.ids[i] << L" (" << node.get_volume(i) << L")";
				if (!node.is_leaf())
				{
					pending.push_back(node.ids[i]);
				}
			}
			s << L"\n";
		}
		s << L"slots:";
		for (std::uint32_t id = 0; id < tree.get_node_table_size(); ++id)
		{
			s << (tree.has_node(id) ? L" x" : L" -");
		}
		return s.str();
	}

	/// The ids stored in a node, in slot order.
	template <typename Node>
	std::vector<std::uint32_t> entry_ids(const Node &node)
	{
		return std::vector<std::uint32_t>(node.ids, node.ids + node.count);
	}

	/// Builds a node at `level` above a chain of one-entry nodes that ends in a leaf holding the
	/// given elements; returns the top node's id. Trees far taller than insertion could build in
	/// a test are assembled from such chains.
	template <typename Tree>
	std::uint32_t make_chain(Tree &tree, std::uint32_t level,
		const std::vector<std::pair<typename Tree::Volume, std::uint32_t>> &elements)
	{
		const std::uint32_t leaf_id = tree.new_node_id(0);
		for (const auto &[volume, id] : elements)
		{
			tree.get_node(leaf_id).store(volume, id);
		}
		std::uint32_t top = leaf_id;
		for (std::uint32_t l = 1; l <= level; ++l)
		{
			const std::uint32_t parent = tree.new_node_id(l);
			const auto volume = tree.get_node(top).get_merged_volume();
			tree.get_node(parent).store(volume, top);
			top = parent;
		}
		return top;
	}

	/// Makes the root (node 0 of a fresh tree) an inner node of `level` over the given nodes.
	template <typename Tree>
	void set_root_children(Tree &tree, std::uint32_t level,
		std::initializer_list<std::uint32_t> children)
	{
		auto &root = tree.get_node(tree.get_root_id());
		root.level = level;
		root.count = 0;
		for (const std::uint32_t child : children)
		{
			const auto volume = tree.get_node(child).get_merged_volume();
			tree.get_node(tree.get_root_id()).store(volume, child);
		}
	}
}
