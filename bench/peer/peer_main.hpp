#pragma once

#include "peer_scene.hpp"

#include <functional>
#include <memory>

namespace loamwick::peer
{
	/// Opens the peer's window of the given size, with the run's mode ("F1", or "F3" for peers
	/// that merge geometry).
	using PeerFactory =
		std::function<std::unique_ptr<PeerScene>(std::uint32_t width, std::uint32_t height,
			const std::string &mode)>;

	/// The whole program: reads loamwick-bench's command line, loads the world into the peer,
	/// flies loamwick-bench's camera path and prints the same report. `modes` lists the worlds
	/// the peer draws ("F1", "F3").
	int run_peer_program(int argc, char **argv, const std::vector<std::string> &modes,
		const PeerFactory &factory);
}
