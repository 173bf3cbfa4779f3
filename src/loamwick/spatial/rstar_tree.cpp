#include "loamwick/spatial/rstar_tree.hpp"

namespace loamwick
{
	template class RStarTree<8, 8, 0>;
	template class RStarTree<8, 8, 1>;

	// A node should stay within whole cache lines: four for boxes, three for spheres.
	static_assert(sizeof(RStarTreeNode<8, 8, 0>) == 256);
	static_assert(sizeof(RStarTreeNode<8, 8, 1>) == 192);
}
