#pragma once

#include "command_line.hpp"

namespace loamwick::tool
{
	/// new-world DIR: the smallest complete world.
	Command new_world_command();
	/// import-texture IMAGE DIR [--name NAME] [--format dxt1|dxt5|rgba]
	Command import_texture_command();
	/// import-tiled MAP.tmx DIR
	Command import_tiled_command();
	/// check DIR: every reference of a world, every problem listed.
	Command check_command();
	/// pack DIR OUT.zip: the world's data in one zip archive.
	Command pack_command();
}
