// The DDS reader, asked for each texture format (the requested format decides whether block data
// stays compressed, is decoded or is refused). Every level and face it hands out must be readable
// over its size, and plain data must hold what its upload reads.
//
// Input: one byte picks the requested format, the rest is the file.

#include "support/fuzz_setup.hpp"
#include "support/image_checks.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/image/dds_image.hpp"
#include "loamwick/image/image_loader.hpp"

using namespace loamwick;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::silence_logs();
	ImageLoader::get();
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
	const auto &rows = TextureFormatUtil::rows();
	const TextureFormatType requested = rows[input.take_byte() % rows.size()].value;
	try
	{
		const DdsImage image(std::make_shared<MemorySource>(L"textures/fuzz.dds", L"data/",
								 input.rest_bytes()),
			requested);
		fuzz::check_image(image, image.get_face_count() != 0);
	}
	catch (const ExtendedException &failure)
	{
		fuzz::refused(failure);
	}
	return 0;
}
