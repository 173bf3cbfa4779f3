// loamwick-tool: writes the engine's data files and tells what they hold.

#include "command_line.hpp"
#include "decode.hpp"
#include "import_commands.hpp"
#include "inspect.hpp"
#include "mesh_import.hpp"
#include "world_commands.hpp"
#include "loamwick/core/version.hpp"

#include <iostream>

int main(int argc, char **argv)
{
	using namespace loamwick::tool;
	// One entry per command, in the order of the overview; a new command is one more line.
	const std::vector<Command> commands = {
		{"--version", "", "prints the version", "", [](const std::vector<std::string> &, const Output &output) { output.out << "loamwick-tool " << loamwick::version() << "\n"; return 0; }},
		demo_world_command(),
		stress_world_command(),
		inspect_command(),
		decode_command(),
		new_world_command(),
		import_mesh_command(),
		import_texture_command(),
		import_tiled_command(),
		check_command(),
		pack_command(),
	};
	const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
	return run_command_line(commands, arguments, {std::cout, std::cerr});
}
