// The JPEG 2000 path: the image loader's check of the first 32 bytes, then OpenJPEG's decoder
// and the samples packed at their precision. The data handed out must be readable over its size
// and hold what its upload reads.

#include "support/fuzz_setup.hpp"
#include "support/image_checks.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/image/image_codecs.hpp"
#include "loamwick/image/j2k_image.hpp"

#include <algorithm>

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
	ImageHeader header{};
	std::copy_n(data, std::min(size, header.size()), header.begin());
	if (size < header.size() || !J2kCodec().check(header))
	{
		return 0;
	}
	try
	{
		const J2kImage image(std::make_shared<MemorySource>(L"textures/fuzz.jp2", L"data/",
			std::span<const std::uint8_t>(data, size)));
		fuzz::check_image(image, false);
	}
	catch (const ExtendedException &failure)
	{
		fuzz::refused(failure);
	}
	return 0;
}
