// The map loader over a world of sample meshes and materials in a real OpenGL context, with
// static instancing run over the loaded map when asked: the tiles, objects and lights of the file
// replace those of the scene before, which is updated (objects indexed, lights chosen) like a
// viewer's.
//
// Input: one byte of switches (1: static instancing, 2: meshes in buffer objects, 4: water with
// reflections), the rest is the map file. Run with -detect_leaks=0 (Mesa).

#include "support/fuzz_setup.hpp"
#include "support/gl_context.hpp"
#include "support/sample_world.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/scene/scene.hpp"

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
		fuzz::load_sample_map(switches, input.rest(), (switches & 1) != 0).get_bounding_box();
	}
	catch (const ExtendedException &failure)
	{
		fuzz::refused(failure);
	}
	return 0;
}
