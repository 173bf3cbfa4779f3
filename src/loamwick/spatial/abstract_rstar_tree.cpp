/*
 * Picks the concrete tree at run time, so callers need just the abstract interface.
 */
#include "loamwick/spatial/abstract_rstar_tree.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/spatial/rstar_tree.hpp"

namespace loamwick
{
	AbstractRStarTree::~AbstractRStarTree() = default;

	std::shared_ptr<AbstractRStarTree> AbstractRStarTree::create(unsigned type)
	{
		switch (type)
		{
		case 0:
			return std::make_shared<RStarTree<8, 8, 0>>();
		case 1:
			return std::make_shared<RStarTree<8, 8, 1>>();
		}
		// Reached for any type but 0 and 1, since both cases return.
		throw internal_error(format_message(L"Can`t find value %1% in the switch", type));
	}
}
