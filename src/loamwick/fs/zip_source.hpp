#pragma once

#include "loamwick/fs/data_source.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace loamwick
{
	class ZipEntryInput;

	/// One zip entry's content in memory, inflated when the entry is deflated. Sizes that no
	/// entry can have, and sizes beyond any asset of the engine, are refused before anything is
	/// allocated; inflation never writes more than the declared size.
	class ZipSource : public MemorySource
	{
	public:
		/// The most a deflated entry may inflate to. The largest assets are textures: a 4096 x
		/// 4096 RGBA DDS with its mipmaps holds about 85 MiB, the same image decoded from PNG
		/// 64 MiB. Three times that leaves room for every real asset, while a zip bomb of a few
		/// megabytes that claims gigabytes is refused before it costs any memory.
		static constexpr std::uint32_t inflated_size_limit = 256u * 1024 * 1024;

		/// data: the entry's bytes as stored in the zip file; size: its uncompressed size.
		ZipSource(const std::wstring &name, const std::wstring &archive_name,
			std::span<const std::uint8_t> data, std::uint32_t size, bool deflated,
			std::uint32_t crc);
		/// Reads the entry's data_size stored bytes from the zip file at its position, straight
		/// into this source's memory, or in small pieces through inflation: no second copy of
		/// the entry is made.
		ZipSource(const std::wstring &name, const std::wstring &archive_name,
			DataSource &zip_file, std::uint32_t data_size, std::uint32_t size, bool deflated,
			std::uint32_t crc);

		/// The CRC-32 the zip file gives for the entry.
		std::uint32_t get_crc() const noexcept { return crc; }

		/// The most bytes deflate can produce from compressed_size bytes.
		static std::uint64_t max_inflated_size(std::uint64_t compressed_size) noexcept
		{
			return compressed_size * 1032;
		}

	private:
		void check_sizes(std::uint64_t data_size, std::uint32_t size, bool deflated) const;
		void fill(ZipEntryInput &input, std::uint32_t size, bool deflated);
		void uncompress(ZipEntryInput &input, std::uint32_t size);

		std::uint32_t crc;
	};
}
