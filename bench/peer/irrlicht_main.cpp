// loamwick-peer: the start map drawn by Irrlicht 1.8, as loamwick's F1 draws it.
#include "irrlicht_peer.hpp"
#include "peer_main.hpp"

int main(int argc, char **argv)
{
	using namespace loamwick::peer;
	return run_peer_program(argc, argv, {"F1"},
		[](std::uint32_t width, std::uint32_t height, const std::string &) {
			return std::make_unique<IrrlichtPeer>(width, height);
		});
}
