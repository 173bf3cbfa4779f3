#include "loamwick/spatial/rstar_tree.hpp"

namespace loamwick
{
	template class RStarTree<8, 8, 0>;
	template class RStarTree<8, 8, 1>;
}
