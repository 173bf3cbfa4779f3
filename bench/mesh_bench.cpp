// Loading a mesh file of one million vertices from a directory archive, against reading the same
// file's bytes raw, and against the reader that asks the data source for every field on its own.
#include "formats/q3d_writer.hpp"
#include "loamwick/fs/basic_loader.hpp"
#include "loamwick/fs/dir_archive.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/mesh/q3d_loader.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace loamwick;

namespace
{
	// The grid's side of 1000 in MeshFile is the square root of this; the two have to change
	// together.
	constexpr std::uint32_t vertex_count = 1000000;

	/// A strip-like grid of one million vertices with every triangle indexed, in a folder of its
	/// own below the system's temporary directory.
	class MeshFile
	{
	public:
		MeshFile()
		{
			std::string pattern = (std::filesystem::temp_directory_path() / "loamwick-bench-XXXXXX").string();
			// mkdtemp writes the chosen name over the X's in place, hence the mutable string.
			dir = mkdtemp(pattern.data());
			formats::Q3dFile file;
			file.vertices.resize(vertex_count);
			const std::uint32_t width = 1000;
			for (std::uint32_t i = 0; i < vertex_count; ++i)
			{
				auto &v = file.vertices[i];
				v.position = {float(i % width), std::sin(i * 0.001f), float(i / width)};
				v.normal = {0, 1, 0};
				v.u = float(i % width) / width;
				v.v = float(i / width) / width;
			}
			// Cells lie between vertices, so the last row and column start none: 999 × 999 cells
			// with 6 indices each make 5,988,006 indices.
			for (std::uint32_t row = 0; row + 1 < width; ++row)
			{
				for (std::uint32_t column = 0; column + 1 < width; ++column)
				{
					const std::uint32_t a = row * width + column;
					// Two triangles per cell, sharing the diagonal from a + 1 to a + width. The
					// first cell gives 0, 1, 1000 and 1, 1001, 1000.
					file.indices.insert(file.indices.end(), {a, a + 1, a + width, a + 1, a + width + 1, a + width});
				}
			}
			// Dividing before multiplying keeps the split on a whole triangle: 5,988,006 / 6 × 3 =
			// 2,994,003 indices, or 998,001 triangles, in each sub-mesh.
			const auto half = static_cast<std::uint32_t>(file.indices.size() / 6 * 3);
			file.add_sub_mesh("ground.xml", 0, half);
			file.add_sub_mesh("rock.xml", half, static_cast<std::uint32_t>(file.indices.size()) - half);
			formats::write_q3d_file(dir / "meshes" / "grid.q3d", file);
			size = std::filesystem::file_size(dir / "meshes" / "grid.q3d");
			// The archive is rooted at the folder, so the benchmarks ask for the file as
			// "meshes/grid.q3d".
			file_system.add_archive(std::make_shared<DirArchive>(dir.wstring()));
		}

		~MeshFile() { std::filesystem::remove_all(dir); }

		std::filesystem::path dir;
		std::uintmax_t size = 0;
		FileSystem file_system;
	};

	// Built on the first call and shared by all benchmarks, so the costly grid is written once;
	// its folder goes when the program ends. Each benchmark calls this before its loop to keep the
	// building out of the timing.
	MeshFile &mesh_file()
	{
		static MeshFile file;
		return file;
	}

	/// The reader as it would be with one data source call per field and per index.
	void load_field_by_field(const std::shared_ptr<DataSource> &source, VertexTool &tool,
		MemoryBufferSharedPtr &index_buffer)
	{
		using S = VertexElementSemanticType;
		BasicLoader loader(source);
		loader.set_position(24);
		// The field at byte 24 holds the position of the mesh header, which is where the reading
		// goes on.
		loader.set_position(loader.read_uint32());
		std::uint32_t h[9];
		// As used below: h[0] vertices of h[1] bytes each from position h[2], then h[3] indices
		// spaced h[4] bytes apart from h[5]. The other three fields and the byte after them are
		// read but not used.
		for (auto &field : h)
		{
			field = loader.read_uint32();
		}
		loader.read_uint8();
		tool = VertexTool(Q3dLoader::get_default_format(), h[0]);
		Vec4 value;
		for (std::uint32_t i = 0; i < h[0]; ++i)
		{
			// Seeking by the stride for each vertex skips whatever follows the fields read here.
			// The file stores texture coordinate, normal and position in that order, and the calls
			// below must keep to it.
			loader.set_position(h[2] + i * h[1]);
			value.x = loader.read_float();
			value.y = loader.read_float();
			tool.set_value(S::texture_coordinate_0, i, value);
			for (int c = 0; c < 3; ++c)
			{
				value[c] = loader.read_float();
			}
			tool.set_value(S::normal, i, value);
			for (int c = 0; c < 3; ++c)
			{
				value[c] = loader.read_float();
			}
			tool.set_value(S::position, i, value);
		}
		// The buffer packs indices at 4 bytes each, whatever spacing the file uses.
		index_buffer = std::make_shared<MemoryBuffer>(std::size_t(h[3]) * 4);
		for (std::uint32_t k = 0; k < h[3]; ++k)
		{
			loader.set_position(h[5] + k * h[4]);
			const std::uint32_t index = loader.read_uint32();
			// The copy goes through memcpy because the buffer hands out plain bytes, not an array
			// of integers.
			std::memcpy(index_buffer->get_data() + 4 * k, &index, 4);
		}
	}

	/// What reading a file's bytes costs: a fresh buffer for them, and the read.
	std::unique_ptr<char[]> read_raw(const MeshFile &file)
	{
		// new char[] without an initialiser leaves the bytes unset, so no time goes into clearing
		// them, and fresh pages are first touched by the read itself.
		std::unique_ptr<char[]> bytes(new char[file.size]);
		std::ifstream stream(file.dir / "meshes" / "grid.q3d", std::ios::binary);
		stream.read(bytes.get(), static_cast<std::streamsize>(file.size));
		return bytes;
	}

	void BM_RawRead(benchmark::State &state)
	{
		auto &file = mesh_file();
		for (auto _ : state)
		{
			auto bytes = read_raw(file);
			benchmark::DoNotOptimize(bytes.get());
		}
		// Turns the timing into bytes per second, based on the size of the whole file, so that the
		// benchmarks reporting it can be compared directly.
		state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
	}

	/// The floor: the same read into a buffer whose pages are already there.
	void BM_RawReadIntoWarmBuffer(benchmark::State &state)
	{
		auto &file = mesh_file();
		// The vector zeroes its bytes, which touches every page before the timed loop begins.
		std::vector<char> bytes(file.size);
		for (auto _ : state)
		{
			std::ifstream stream(file.dir / "meshes" / "grid.q3d", std::ios::binary);
			stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
			benchmark::DoNotOptimize(bytes.data());
		}
		state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
	}

	// Times only getting the data source, without parsing; set against the full load, it shows how
	// much of that is the loader's own work.
	void BM_DirArchiveSource(benchmark::State &state)
	{
		auto &file = mesh_file();
		for (auto _ : state)
		{
			auto source = file.file_system.get_data_source(L"meshes/grid.q3d");
			benchmark::DoNotOptimize(source.get());
		}
		state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
	}

	void BM_LoadMesh(benchmark::State &state)
	{
		auto &file = mesh_file();
		for (auto _ : state)
		{
			// The outputs are new in every iteration, so their allocation and release are part of
			// the measured time, as is getting the data source.
			VertexTool tool;
			MemoryBufferSharedPtr indices;
			SubMeshes sub_meshes;
			Q3dLoader(file.file_system.get_data_source(L"meshes/grid.q3d")).load(tool, indices, sub_meshes);
			benchmark::DoNotOptimize(tool.get_buffers()[0]->get_data());
		}
		state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
	}

	// Runs the slow reader on the same file and through the same archive, so the gap to
	// BM_LoadMesh comes from how the fields are read and from the sub-meshes, which this reader
	// doesn't fill.
	void BM_LoadMeshFieldByField(benchmark::State &state)
	{
		auto &file = mesh_file();
		for (auto _ : state)
		{
			VertexTool tool;
			MemoryBufferSharedPtr indices;
			load_field_by_field(file.file_system.get_data_source(L"meshes/grid.q3d"), tool, indices);
			benchmark::DoNotOptimize(tool.get_buffers()[0]->get_data());
		}
		state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
	}
	/// The same pair in every iteration, so that a busy machine slows both alike: the counter
	/// "load_per_raw" is the goal's ratio.
	void BM_LoadPerRawRead(benchmark::State &state)
	{
		using Clock = std::chrono::steady_clock;
		auto &file = mesh_file();
		Clock::duration raw{};
		Clock::duration loading{};
		for (auto _ : state)
		{
			// The inner blocks free each side's buffers before the next clock reading, so the raw
			// read pays for its own release and the load for its own.
			const auto start = Clock::now();
			{
				auto bytes = read_raw(file);
				benchmark::DoNotOptimize(bytes.get());
			}
			const auto middle = Clock::now();
			{
				VertexTool tool;
				MemoryBufferSharedPtr indices;
				SubMeshes sub_meshes;
				Q3dLoader(file.file_system.get_data_source(L"meshes/grid.q3d"))
					.load(tool, indices, sub_meshes);
				benchmark::DoNotOptimize(tool.get_buffers()[0]->get_data());
			}
			raw += middle - start;
			loading += Clock::now() - middle;
		}
		// A ratio of sums, not a mean of ratios: raw reads of 2 and 4 ms against loads of 6 and 6
		// ms give 12 / 6 = 2. Long iterations therefore weigh more than short ones.
		state.counters["load_per_raw"] =
			std::chrono::duration<double>(loading) / std::chrono::duration<double>(raw);
	}
}

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadIntoWarmBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirArchiveSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMeshFieldByField)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPerRawRead)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
