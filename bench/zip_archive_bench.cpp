// Indexing and reading 10 000 small files through a zip archive and a directory archive, next to
// reading the same bytes raw. Entries per second are the items rate; compare each archive run with
// its raw run for the ratio. zip_large_entry_memory reads one 32 MiB entry and counts the heap it
// takes beyond the entry's own bytes at its peak (this program counts every allocation).
#include "formats/zip_writer.hpp"
#include "loamwick/core/encoding.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/dir_archive.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/fs/zip_archive.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
	// Both counters are constant-initialised, so they are valid even for allocations made by
	// static constructors before main.
	std::atomic<std::int64_t> heap_in_use{0};
	std::atomic<std::int64_t> heap_peak{0};

	void *allocate(std::size_t size)
	{
		// malloc(0) may return null, which would be mistaken for exhausted memory, so an empty
		// request asks for one byte.
		void *block = std::malloc(size == 0 ? 1 : size);
		if (block == nullptr)
		{
			throw std::bad_alloc();
		}
		// Counts the usable size of the block, not the requested one, because release can ask for
		// the same figure again and the two cancel exactly.
		const std::int64_t now = heap_in_use += static_cast<std::int64_t>(malloc_usable_size(block));
		std::int64_t peak = heap_peak.load();
		// Raises the peak without a lock. A failed exchange reloads peak, so the loop ends once
		// this thread has stored its value or another has stored one at least as high.
		while (now > peak && !heap_peak.compare_exchange_weak(peak, now))
		{
		}
		return block;
	}

	void release(void *block) noexcept
	{
		if (block != nullptr)
		{
			// The size has to be read before the block is freed.
			heap_in_use -= static_cast<std::int64_t>(malloc_usable_size(block));
			std::free(block);
		}
	}
}

// Replacement operators must be at global scope, which is why the unnamed namespace is closed here
// and opened again below. Every form passes through allocate or release, so the books balance
// whichever pair the compiler picks.
void *operator new(std::size_t size) { return allocate(size); }
void *operator new[](std::size_t size) { return allocate(size); }
void operator delete(void *block) noexcept { release(block); }
void operator delete[](void *block) noexcept { release(block); }
// The size argument is ignored: what was added is the usable size, which can be larger.
void operator delete(void *block, std::size_t) noexcept { release(block); }
void operator delete[](void *block, std::size_t) noexcept { release(block); }

namespace
{
	using namespace loamwick;

	constexpr int entry_count = 10000;

	std::string entry_content(int i)
	{
		// 300 to 1500 bytes of mildly repetitive text, like small XML descriptions and shaders.
		std::string text;
		// Gives 10 to 50 lines depending on the index: entry 0 has 10, entry 40 has 50 and entry
		// 41 has 10 again. The text depends on nothing but i, so runs are comparable.
		const int lines = 10 + i % 41;
		for (int line = 0; line < lines; ++line)
		{
			// The largest product sum is about 84 million, well inside an int. For i = 1 and line
			// = 2 this writes index 33 and value 217377 % 100003 = 17371.
			text += "<value index=\"" + std::to_string(i * 31 + line) + "\">" +
				std::to_string((i * 7919 + line * 104729) % 100003) + "</value>\n";
		}
		return text;
	}

	std::string entry_name(int i)
	{
		// Spreads the entries over 20 directories of 500 files. Entry 1234 becomes
		// textures/set2/tile_1234.xml.
		return "textures/set" + std::to_string(i / 500) + "/tile_" + std::to_string(i) + ".xml";
	}

	/// The files on disk, built once: a stored zip, a deflated zip and a directory tree.
	struct Corpus
	{
		std::filesystem::path root;
		std::vector<std::wstring> names;
		std::vector<std::filesystem::path> files;
		// Uncompressed size of all entries together. It is the byte count for every run over the
		// small files, whatever is really read from disk.
		std::uint64_t content_bytes = 0;

		Corpus()
		{
			std::string pattern = (std::filesystem::temp_directory_path() / "zip-bench-XXXXXX").string();
			root = mkdtemp(pattern.data());
			std::filesystem::current_path(root); // the log files land here
			formats::ZipWriter stored;
			formats::ZipWriter deflated;
			for (int i = 0; i < entry_count; ++i)
			{
				const std::string content = entry_content(i);
				content_bytes += content.size();
				stored.add_stored(entry_name(i), content);
				deflated.add_deflated(entry_name(i), content);
				names.push_back(utf8_to_wstring(entry_name(i)));
				const auto file = root / "dir" / entry_name(i);
				std::filesystem::create_directories(file.parent_path());
				// The temporary stream is closed at the end of the statement, so the file is
				// complete before anything reads it.
				std::ofstream(file, std::ios::binary) << content;
				files.push_back(file);
			}
			stored.write_file(root / "stored.zip");
			deflated.write_file(root / "deflated.zip");
		}

		~Corpus()
		{
			std::error_code ignored;
			// Leaves the directory before deleting it. The error_code overloads keep a failed
			// clean-up from throwing out of the destructor.
			std::filesystem::current_path("/", ignored);
			std::filesystem::remove_all(root, ignored);
		}

		std::wstring zip(int method) const
		{
			// 8 is the zip format's number for deflate; any other value selects the stored
			// archive.
			return utf8_to_wstring((root / (method == 8 ? "deflated.zip" : "stored.zip")).string());
		}
	};

	const Corpus &corpus()
	{
		static const Corpus instance;
		return instance;
	}

	std::uint64_t read_entry(AbstractArchive &archive, const std::wstring &name, std::vector<char> &buffer)
	{
		const auto source = archive.get_file(name);
		// The caller passes the same buffer for every entry, so once it has grown to the largest
		// one, resizing no longer allocates and the allocator stays out of the timing.
		buffer.resize(source->get_size());
		source->read(buffer.data(), source->get_size());
		return source->get_size();
	}

	void set_counters(benchmark::State &state, std::uint64_t bytes)
	{
		state.SetItemsProcessed(state.iterations() * entry_count);
		state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
	}

	void zip_index(benchmark::State &state)
	{
		// Fetching the path before the loop also builds the corpus if this is its first use, so
		// that work is not timed.
		const auto path = corpus().zip(static_cast<int>(state.range(0)));
		for (auto _ : state)
		{
			// A fresh archive in each iteration makes opening and indexing the measured work.
			ZipArchive archive(std::make_shared<FileSource>(path));
			benchmark::DoNotOptimize(archive.get_entries().size());
		}
		state.SetItemsProcessed(state.iterations() * entry_count);
	}

	void zip_index_and_read_all(benchmark::State &state)
	{
		const auto path = corpus().zip(static_cast<int>(state.range(0)));
		std::vector<char> buffer;
		for (auto _ : state)
		{
			ZipArchive archive(std::make_shared<FileSource>(path));
			std::uint64_t total = 0;
			for (const auto &name : corpus().names)
			{
				total += read_entry(archive, name, buffer);
			}
			benchmark::DoNotOptimize(total);
		}
		set_counters(state, corpus().content_bytes);
	}

	void zip_file_raw_read(benchmark::State &state)
	{
		const auto path = corpus().zip(static_cast<int>(state.range(0)));
		std::vector<char> buffer;
		for (auto _ : state)
		{
			std::ifstream file(std::filesystem::path(wstring_to_utf8(path)), std::ios::binary);
			buffer.resize(std::filesystem::file_size(wstring_to_utf8(path)));
			file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
			benchmark::DoNotOptimize(buffer.data());
		}
		// Reports the content bytes even for the smaller deflated file, so that the ratio of two
		// rates is the ratio of their times.
		set_counters(state, corpus().content_bytes);
	}

	void dir_read_all(benchmark::State &state)
	{
		DirArchive archive(utf8_to_wstring((corpus().root / "dir").string()));
		std::vector<char> buffer;
		for (auto _ : state)
		{
			std::uint64_t total = 0;
			for (const auto &name : corpus().names)
			{
				// The existence check is part of the measured cost, so each file takes two calls
				// to the archive.
				if (archive.has_file(name))
				{
					total += read_entry(archive, name, buffer);
				}
			}
			benchmark::DoNotOptimize(total);
		}
		set_counters(state, corpus().content_bytes);
	}

	void dir_files_raw_read(benchmark::State &state)
	{
		// Larger than any entry, which has at most 50 lines of 37 bytes, or 1850 bytes. One fread
		// therefore gets a whole file and a second one returns 0 to end the loop.
		std::vector<char> buffer(4096);
		for (auto _ : state)
		{
			std::uint64_t total = 0;
			for (const auto &file : corpus().files)
			{
				std::FILE *stream = std::fopen(file.c_str(), "rb");
				std::size_t got;
				while ((got = std::fread(buffer.data(), 1, buffer.size(), stream)) > 0)
				{
					total += got;
				}
				std::fclose(stream);
			}
			benchmark::DoNotOptimize(total);
		}
		set_counters(state, corpus().content_bytes);
	}

	/// One zip file per method holding a 32 MiB entry: noise stored, zeros deflated.
	struct LargeEntry
	{
		static constexpr std::uint32_t size = 32u << 20;
		// Initialising the paths calls corpus(), so the directory exists before the constructor
		// body writes to it. The corpus is also finished first and destroyed last, and its
		// destructor removes these files too.
		std::filesystem::path stored = corpus().root / "large-stored.zip";
		std::filesystem::path deflated = corpus().root / "large-deflated.zip";

		LargeEntry()
		{
			std::string noise(size, '\0');
			std::uint32_t state = 1;
			for (auto &byte : noise)
			{
				// A linear congruential generator with unsigned wrap-around. The top byte is taken
				// because the low bits of such a generator repeat after short periods. The first
				// state, 1103527590, gives byte 65.
				state = state * 1103515245 + 12345;
				byte = static_cast<char>(state >> 24);
			}
			formats::ZipWriter().add_stored("large.bin", noise).write_file(stored);
			// The data is already compressed, so the entry has to state its uncompressed size
			// itself.
			formats::ZipWriter()
				.add(formats::ZipEntry{.name = "large.bin",
					.method = 8,
					.data = formats::deflate_raw_zeros(size >> 20),
					.uncompressed_size = size})
				.write_file(deflated);
		}
	};

	void zip_large_entry_memory(benchmark::State &state)
	{
		static const LargeEntry large;
		const auto &file = state.range(0) == 8 ? large.deflated : large.stored;
		// Opened outside the loop, so the archive's own index is part of the starting level and
		// not of the result.
		ZipArchive archive(std::make_shared<FileSource>(utf8_to_wstring(file.string())));
		std::int64_t above_entry = 0;
		for (auto _ : state)
		{
			const std::int64_t before = heap_in_use.load();
			// Restarts the high-water mark at the current level; otherwise the peak from building
			// the large files would hide the one being measured.
			heap_peak = before;
			const auto source = archive.get_file(L"large.bin");
			// Starting at 8 MiB with a peak of 41 MiB, a 32 MiB entry leaves 1 MiB above. The
			// worst iteration is kept, and the initial 0 stands if the peak rises by less than the
			// entry's size. The source is freed at the end of each iteration, before the next
			// starting level is read.
			above_entry = std::max(above_entry, heap_peak.load() - before - source->get_size());
		}
		state.counters["entry_MiB"] = LargeEntry::size >> 20;
		state.counters["peak_above_entry_KiB"] = static_cast<double>(above_entry) / 1024;
		state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * LargeEntry::size);
	}

	// The whole request path: three log lines per file, as the engine writes them.
	void file_system_read_all(benchmark::State &state)
	{
		FileSystem file_system;
		// The archive is indexed once before the loop, unlike in zip_index_and_read_all, so the
		// timing covers requests and reads alone.
		file_system.add_archive(std::make_shared<ZipArchive>(std::make_shared<FileSource>(corpus().zip(8))));
		std::vector<char> buffer;
		for (auto _ : state)
		{
			std::uint64_t total = 0;
			for (const auto &name : corpus().names)
			{
				const auto source = file_system.get_data_source(name);
				buffer.resize(source->get_size());
				source->read(buffer.data(), source->get_size());
				total += source->get_size();
			}
			benchmark::DoNotOptimize(total);
		}
		set_counters(state, corpus().content_bytes);
	}
}

// The argument is the method number passed to Corpus::zip: 0 runs on the stored archive, 8 on the
// deflated one.
BENCHMARK(zip_index)->ArgName("method")->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(zip_index_and_read_all)->ArgName("method")->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(zip_file_raw_read)->ArgName("method")->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(dir_read_all)->Unit(benchmark::kMillisecond);
BENCHMARK(dir_files_raw_read)->Unit(benchmark::kMillisecond);
BENCHMARK(file_system_read_all)->Unit(benchmark::kMillisecond);
BENCHMARK(zip_large_entry_memory)->ArgName("method")->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
