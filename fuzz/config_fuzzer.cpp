// "config.xml": the archives of the file system, the extension switches, the quality settings and
// the five resource lists, registered into the real managers. The lists the samples name lie in a
// directory and a zip file that the target writes into its working directory at start.

#include "support/fuzz_setup.hpp"
#include "support/sample_xml.hpp"

#include "formats/zip_writer.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/archive_loader.hpp"
#include "loamwick/resource/load_config.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace loamwick;

namespace
{
	std::wstring config_name;

	void write_file(const std::filesystem::path &path, std::string_view bytes)
	{
		if (path.has_parent_path())
		{
			std::filesystem::create_directories(path.parent_path());
		}
		std::ofstream(path, std::ios::binary | std::ios::trunc)
			.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	}

	void write_data()
	{
		formats::ZipWriter zip;
		for (const auto &sample : fuzz::sample_lists())
		{
			write_file(std::filesystem::path("fuzz-data") / sample.file_name, sample.text);
			zip.add_deflated(sample.file_name, sample.text);
		}
		// Written beside and renamed, so that parallel jobs never read half a file.
		const std::string temporary = "fuzz-data.zip." + std::to_string(getpid());
		zip.write_file(temporary);
		std::filesystem::rename(temporary, "fuzz-data.zip");
	}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::silence_logs();
	fuzz::init_fake_driver();
	register_archive_factories();
	write_data();
	config_name = L"fuzz-config-" + std::to_wstring(getpid()) + L".xml";
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	const fuzz::MemoryWatch watch(size);
	write_file(std::filesystem::path(config_name),
		std::string_view(reinterpret_cast<const char *>(data), size));
	try
	{
		fuzz::Engine engine;
		load_config(engine.context, config_name);
	}
	catch (const ExtendedException &failure)
	{
		fuzz::refused(failure);
	}
	return 0;
}
