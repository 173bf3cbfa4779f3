/*
 * Provides what the fuzz targets share: quiet logs, an OpenGL driver that only answers questions,
 * an engine fed from memory, a reader for the input bytes and checks on memory. The process-wide
 * setup is meant to run once, before the first input. For each input a MemoryWatch notes the heap
 * in use when it is built and reports the peak above that when it is destroyed, so it must enclose
 * the work it measures. Its counters are file-wide and fed by allocation hooks, so watches must
 * not overlap.
 */
#include "support/fuzz_setup.hpp"

#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/mesh/mesh_manager.hpp"
#include "loamwick/scene/frame_buffer_manager.hpp"
#include "loamwick/shader/material_manager.hpp"
#include "loamwick/shader/shader_manager.hpp"

#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace loamwick::fuzz
{
	namespace
	{
		[[noreturn]] void called_without_context()
		{
			__builtin_trap();
		}

		// Signed: blocks allocated before the hooks were installed are freed too.
		std::int64_t live_bytes = 0;
		std::int64_t peak_bytes = 0;
		std::int64_t base_bytes = 0;
		// Set anew by each MemoryWatch, while the worst values below last for the whole process.
		bool watching = false;
		bool every_input = false;
		double worst_ratio = 0.0;
		std::int64_t worst_peak = 0;

		void on_malloc(const volatile void *, std::size_t size)
		{
			live_bytes += static_cast<std::int64_t>(size);
			peak_bytes = std::max(peak_bytes, live_bytes);
		}

		// The hook gets only the pointer, so the size is asked of the allocator. Freeing null is
		// legal and changes nothing.
		void on_free(const volatile void *pointer)
		{
			if (pointer != nullptr)
			{
				live_bytes -= static_cast<std::int64_t>(
					__sanitizer_get_allocated_size(const_cast<const void *>(pointer)));
			}
		}

		// The static initialiser runs once, so the hooks are installed on the first call and not
		// again for every input.
		bool memory_reports()
		{
			static const bool wanted = [] {
				const char *setting = std::getenv("LOAMWICK_FUZZ_MEMORY");
				if (setting == nullptr)
				{
					return false;
				}
				every_input = std::string_view(setting) == "all";
				__sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
				return true;
			}();
			return wanted;
		}
	}

	MemoryWatch::MemoryWatch(std::size_t input_size) : input_size(input_size)
	{
		// Comes first because it may install the hooks. The peak is then pulled back to the
		// current level, or the peak of an earlier input would count for this one.
		watching = memory_reports();
		peak_bytes = live_bytes;
		base_bytes = live_bytes;
	}

	MemoryWatch::~MemoryWatch()
	{
		if (!watching)
		{
			return;
		}
		const std::int64_t held = peak_bytes - base_bytes;
		// An empty input divides by zero here, which in floating point gives infinity or NaN; the
		// size test below keeps that out of the report.
		const double ratio = static_cast<double>(held) / static_cast<double>(input_size);
		if (every_input)
		{
			std::fprintf(stderr, "memory-input: %zu %lld\n", input_size,
				static_cast<long long>(held));
		}
		// On tiny inputs fixed costs would swamp the ratio: 10,000 bytes for a 10-byte input are
		// already 1000 per byte.
		if (input_size >= 256 && ratio > worst_ratio)
		{
			worst_ratio = ratio;
			std::fprintf(stderr, "memory: %.1f bytes per input byte (%lld bytes for %zu)\n", ratio,
				static_cast<long long>(held), input_size);
		}
		if (held > worst_peak)
		{
			worst_peak = held;
			std::fprintf(stderr, "memory: %lld bytes at most (input of %zu)\n",
				static_cast<long long>(held), input_size);
		}
	}

	void silence_logs()
	{
		if (std::getenv("LOAMWICK_FUZZ_LOGS") != nullptr)
		{
			return;
		}
		for (const char *name : {"infos.log", "warnings.log", "errors.log"})
		{
			std::error_code error;
			// A link from an earlier run or another job is kept; only a real file or a missing one
			// goes on to be replaced.
			if (std::filesystem::is_symlink(name, error))
			{
				continue;
			}
			std::filesystem::remove(name, error);
			// Several fuzzing jobs share the directory: whoever links first wins.
			std::filesystem::create_symlink("/dev/null", name, error);
		}
	}

	void init_fake_driver()
	{
		std::string extensions;
		// The names are joined with spaces, the form of the OpenGL 2.1 extension string.
		for (const auto &row : OpenglExtensionUtil::rows())
		{
			extensions += std::string(row.name.begin(), row.name.end()) + " ";
		}
		init_opengl_extensions(OpenglDriver{
			[](const char *) { return reinterpret_cast<void *>(&called_without_context); },
			"2.1 fuzz", extensions, [] { return 8; }, [] { return 16.0f; }});
	}

	void MemoryArchive::add(const std::wstring &name, std::string bytes)
	{
		files[name] = std::move(bytes);
	}

	bool MemoryArchive::has_file(const std::wstring &name) const
	{
		return files.count(name) != 0;
	}

	std::shared_ptr<DataSource> MemoryArchive::get_file(const std::wstring &name)
	{
		// at() throws std::out_of_range for an unknown name, so ask has_file() first.
		return std::make_shared<MemorySource>(name, get_name(), files.at(name));
	}

	// Members are initialised in the order of their declaration, where context stands first, so
	// the managers can be given it.
	Engine::Engine()
		: archive(std::make_shared<MemoryArchive>()),
		  meshes(std::make_shared<MeshManager>(context)),
		  textures(std::make_shared<TextureManager>(context)),
		  materials(std::make_shared<MaterialManager>(context)),
		  shaders(std::make_shared<ShaderManager>(context)),
		  frame_buffers(std::make_shared<FrameBufferManager>(context))
	{
		context.set_mesh_manager(meshes);
		context.set_texture_manager(textures);
		context.set_material_manager(materials);
		context.set_shader_manager(shaders);
		context.set_frame_buffer_manager(frame_buffers);
		context.get_file_system().add_archive(archive);
	}

	std::uint8_t Input::take_byte()
	{
		return position < bytes.size() ? bytes[position++] : 0;
	}

	std::string_view Input::rest() const
	{
		// A view into the caller's bytes that takes nothing, so calling it again gives the same
		// bytes.
		const auto left = rest_bytes();
		return {reinterpret_cast<const char *>(left.data()), left.size()};
	}

	void refused(const std::exception &failure)
	{
		static const bool verbose = std::getenv("LOAMWICK_FUZZ_VERBOSE") != nullptr;
		if (verbose)
		{
			std::fprintf(stderr, "refused: %s\n", failure.what());
		}
	}

	void read_all(DataSource &source)
	{
		// In pieces: a copy of the whole would double what a large entry costs the zip target.
		constexpr std::uint32_t piece = 1 << 20;
		// Never larger than the source: 2.5 MiB are read as 1, 1 and 0.5 MiB, and an empty source
		// skips the loop.
		std::vector<std::uint8_t> content(std::min(source.get_size(), piece));
		source.set_position(0);
		for (std::uint32_t left = source.get_size(); left != 0;)
		{
			const std::uint32_t count = std::min(left, piece);
			source.read(content.data(), count);
			touch(content.data(), count);
			left -= count;
		}
	}

	void touch(const void *data, std::size_t size)
	{
		const void *bad = __asan_region_is_poisoned(const_cast<void *>(data), size);
		if (bad == nullptr)
		{
			return;
		}
		// Read the first bad byte so that AddressSanitizer names the block it belongs to.
		[[maybe_unused]] const std::uint8_t byte = *static_cast<const volatile std::uint8_t *>(bad);
		// Reached only if the read above did not end the process, as when AddressSanitizer is set
		// to go on after an error.
		__builtin_trap();
	}
}
