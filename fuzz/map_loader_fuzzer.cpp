// The map loader over a world of sample meshes and materials in a real OpenGL context, with
// static instancing run over the loaded map when asked: the tiles, objects and lights of the file
// go into a fresh scene, which is updated (objects indexed, lights chosen) like a viewer's.
//
// Input: one byte of switches (1: static instancing, 2: meshes in buffer objects, 4: water with
// reflections), the rest is the map file. Run with -detect_leaks=0 (Mesa).

#include "support/fuzz_setup.hpp"
#include "support/gl_context.hpp"
#include "support/sample_world.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/scene/scene.hpp"
#include "loamwick/world/map_loader.hpp"

using namespace loamwick;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::silence_logs();
	fuzz::create_gl_context();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	if (size > 0xFFFFFFFFu)
	{
		return -1;
	}
	const fuzz::MemoryWatch watch(size);
	fuzz::Input input(data, size);
	const std::uint8_t switches = input.take_byte();
	try
	{
		Scene scene;
		auto archive = std::make_shared<fuzz::MemoryArchive>();
		scene.get_resources().get_file_system().add_archive(archive);
		auto &settings = scene.get_resources().get_quality_settings();
		if ((switches & 2) != 0)
		{
			settings.set_allowed_extensions({OpenglExtensionType::arb_vertex_buffer_object});
		}
		settings.set_use_reflections((switches & 4) != 0);
		fuzz::add_sample_world(scene, *archive);
		archive->add(L"maps/fuzz.gvx", std::string(input.rest()));
		MapLoader::load_map(scene, L"maps/fuzz.gvx", (switches & 1) != 0);
		scene.get_bounding_box();
	}
	catch (const ExtendedException &failure)
	{
		fuzz::refused(failure);
	}
	return 0;
}
