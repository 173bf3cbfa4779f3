// The zip archive: the index over the local headers (and the central directory for entries whose
// sizes follow their data), then every entry opened and read whole.

#include "support/fuzz_setup.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/zip_archive.hpp"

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
	try
	{
		ZipArchive archive(std::make_shared<MemorySource>(L"fuzz.zip", L"",
			std::span<const std::uint8_t>(data, size)));
		for (const auto &[name, entry] : archive.get_entries())
		{
			if (!archive.has_file(name))
			{
				__builtin_trap();
			}
			try
			{
				const auto file = archive.get_file(name);
				if (file->get_size() != entry.uncompressed_size || file->get_position() != 0)
				{
					__builtin_trap();
				}
				fuzz::read_all(*file);
			}
			catch (const ExtendedException &failure)
			{
				fuzz::refused(failure);
			}
		}
	}
	catch (const ExtendedException &failure)
	{
		fuzz::refused(failure);
	}
	return 0;
}
