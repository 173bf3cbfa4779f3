#pragma once

#include "loamwick/fs/abstract_archive.hpp"
#include "loamwick/resource/resource_context.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace loamwick
{
	class FrameBufferManager;
	class MaterialManager;
	class MeshManager;
	class ShaderManager;
	class TextureManager;
}

namespace loamwick::fuzz
{
	/// Sends the engine's three log files to /dev/null in the working directory (unless
	/// LOAMWICK_FUZZ_LOGS is set): a fuzzer logs millions of lines. Call before the first log line.
	void silence_logs();

	/// An OpenGL 2.1 driver with every extension the engine knows, without a context: for code
	/// that only asks what the driver offers. Any entry point that gets called traps.
	void init_fake_driver();

	/// Files held in memory, for readers that find their input through the file system.
	class MemoryArchive : public AbstractArchive
	{
	public:
		void add(const std::wstring &name, std::string bytes);

		bool has_file(const std::wstring &name) const override;
		std::shared_ptr<DataSource> get_file(const std::wstring &name) override;
		std::wstring get_type_name() const override { return L"memory"; }
		std::wstring get_name() const override { return L"memory/"; }

	private:
		std::map<std::wstring, std::string> files;
	};

	/// A resource context with the five real managers and one memory archive in its file system.
	struct Engine
	{
		Engine();

		ResourceContext context;
		std::shared_ptr<MemoryArchive> archive;
		std::shared_ptr<MeshManager> meshes;
		std::shared_ptr<TextureManager> textures;
		std::shared_ptr<MaterialManager> materials;
		std::shared_ptr<ShaderManager> shaders;
		std::shared_ptr<FrameBufferManager> frame_buffers;
	};

	/// Takes fuzz input apart: selector bytes from the front, the rest as the file.
	class Input
	{
	public:
		Input(const std::uint8_t *data, std::size_t size) : bytes(data, size) {}

		/// The next byte, 0 once the input is used up.
		std::uint8_t take_byte();
		/// Everything not taken yet.
		std::string_view rest() const;
		std::span<const std::uint8_t> rest_bytes() const { return bytes.subspan(position); }

	private:
		std::span<const std::uint8_t> bytes;
		std::size_t position = 0;
	};

	/// What a target does with the clear refusal of bad input: nothing, or print it when
	/// LOAMWICK_FUZZ_VERBOSE is set (to see why a seed is refused).
	void refused(const std::exception &failure);

	/// Measures the heap one input makes the engine hold at most, above what was held before.
	/// With LOAMWICK_FUZZ_MEMORY set, the largest amount per input byte seen so far (for inputs of
	/// at least 256 bytes) and the largest amount of all are printed whenever they grow; with
	/// LOAMWICK_FUZZ_MEMORY=all also the size and the amount of every input.
	class MemoryWatch
	{
	public:
		explicit MemoryWatch(std::size_t input_size);
		~MemoryWatch();
		MemoryWatch(const MemoryWatch &) = delete;
		MemoryWatch &operator=(const MemoryWatch &) = delete;

	private:
		std::size_t input_size;
	};

	/// Reads a whole source, so that the sanitizers see every byte it claims to hold.
	void read_all(DataSource &source);
	/// Touches every byte of a block that a reader hands out as readable.
	void touch(const void *data, std::size_t size);
}
