// Static instancing over a loaded map: the map is loaded once as it is and once with its static
// objects merged, into the same scene of sample meshes and materials. Merging must keep every
// visible triangle (the visible objects draw as many indices before as after), and the merged
// meshes must only name vertices they hold.
//
// Input: one byte of switches (2: meshes in buffer objects, 4: water with reflections), the rest
// is the map file. Run with -detect_leaks=0 (Mesa).

#include "support/fuzz_setup.hpp"
#include "support/gl_context.hpp"
#include "support/sample_world.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/mesh/memory_mesh.hpp"
#include "loamwick/scene/scene.hpp"

#include <cstring>

using namespace loamwick;

namespace
{
	void check(bool promise)
	{
		if (!promise)
		{
			__builtin_trap();
		}
	}

	void check_indices(const MemoryMesh &mesh)
	{
		const auto &indices = mesh.get_index_buffer();
		const std::size_t bytes = mesh.get_index_bytes();
		const std::size_t count = indices == nullptr ? 0 : indices->get_size() / bytes;
		for (std::size_t i = 0; i < count; ++i)
		{
			std::uint32_t index = 0;
			std::memcpy(&index, indices->get_data() + i * bytes, bytes);
			check(index < mesh.get_vertex_count());
		}
		for (const auto &sub_mesh : mesh.get_sub_meshes())
		{
			check(std::uint64_t{sub_mesh.offset} + sub_mesh.count <= count);
		}
	}

	/// Indices drawn by the visible objects.
	std::uint64_t visible_indices(const Scene &scene)
	{
		std::uint64_t total = 0;
		for (const auto &[id, object] : scene.get_objects())
		{
			if (!object->is_visible() || object->get_mesh() == nullptr)
			{
				continue;
			}
			for (const auto &sub_mesh : object->get_mesh()->get_sub_meshes())
			{
				total += sub_mesh.count;
			}
			if (const auto *memory = dynamic_cast<const MemoryMesh *>(object->get_mesh().get()))
			{
				check_indices(*memory);
			}
		}
		return total;
	}
}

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
	std::uint64_t plain = 0;
	try
	{
		plain = visible_indices(fuzz::load_sample_map(switches, input.rest(), false));
	}
	catch (const ExtendedException &failure)
	{
		fuzz::refused(failure);
		return 0;
	}
	try
	{
		check(visible_indices(fuzz::load_sample_map(switches, input.rest(), true)) == plain);
	}
	catch (const ExtendedException &failure)
	{
		fuzz::refused(failure);
	}
	return 0;
}
