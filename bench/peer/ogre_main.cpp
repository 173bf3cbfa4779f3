// loamwick-peer-ogre: the start map drawn by Ogre 1.12, one entity per object as loamwick's F1
// draws it, or with StaticGeometry over the objects that loamwick's F3 merges.
#include "ogre_peer.hpp"
#include "peer_main.hpp"

int main(int argc, char **argv)
{
	using namespace loamwick::peer;
	return run_peer_program(argc, argv, {"F1", "F3"},
		[](std::uint32_t width, std::uint32_t height, const std::string &mode) {
			return std::make_unique<OgrePeer>(width, height, mode == "F3");
		});
}
