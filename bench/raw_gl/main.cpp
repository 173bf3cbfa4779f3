// loamwick-raw-gl: the limit of the driver on a loamwick world. The map is read as the peers
// read it, its triangles put into world coordinates once, one buffer per material, and drawn
// along loamwick-bench's camera flight with plain OpenGL calls; the report is loamwick-bench's.
//   loamwick-raw-gl --draw visible|all [loamwick-bench's options, F1 only]
#include "peer_main.hpp"
#include "raw_gl_scene.hpp"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
	using namespace loamwick::peer;
	bool visible_only = true;
	std::vector<char *> arguments{argv[0]};
	for (int i = 1; i < argc; ++i)
	{
		if (std::strcmp(argv[i], "--draw") == 0 && i + 1 < argc)
		{
			const std::string value = argv[++i];
			if (value != "visible" && value != "all")
			{
				std::cerr << argv[0] << ": --draw takes visible or all, not '" << value << "'\n";
				return 2;
			}
			visible_only = value == "visible";
			continue;
		}
		arguments.push_back(argv[i]);
	}
	return run_peer_program(static_cast<int>(arguments.size()), arguments.data(), {"F1"},
		[&](std::uint32_t, std::uint32_t, const std::string &) {
			return std::make_unique<RawGlScene>(visible_only);
		});
}
