// The SDL image path: whatever SDL_image decodes (PNG, BMP, TGA, PNM, ...), converted to RGBA
// rows bottom row first. The data handed out must be readable over its size and hold what its
// upload reads.
//
// Input: one byte picks the file name, ".png" (SDL_image recognises the content) or ".tga" (the
// one format it cannot recognise, read by name), the rest is the file. The chunks of a PNG file
// count as coverage of their own, since SDL_image and libpng give none.

#include "support/fuzz_setup.hpp"
#include "support/image_checks.hpp"
#include "support/png_structure.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/image/sdl_image.hpp"

using namespace loamwick;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::silence_logs();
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
	const wchar_t *name = input.take_byte() % 2 == 0 ? L"textures/fuzz.png" : L"textures/fuzz.tga";
	fuzz::observe_png_chunks(input.rest_bytes());
	try
	{
		const SdlImage image(std::make_shared<MemorySource>(name, L"data/", input.rest_bytes()));
		fuzz::check_image(image, false);
	}
	catch (const ExtendedException &failure)
	{
		fuzz::refused(failure);
	}
	return 0;
}
