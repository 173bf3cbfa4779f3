#pragma once

#include "loamwick/fs/data_source.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace loamwick
{
	/// One zip entry's content in memory, inflated when the entry is deflated.
	class ZipSource : public MemorySource
	{
	public:
		/// data: the entry's bytes as stored in the zip file; size: its uncompressed size.
		/// Sizes that no entry can have are refused before anything is allocated.
		ZipSource(const std::wstring &name, const std::wstring &archive_name,
			std::span<const std::uint8_t> data, std::uint32_t size, bool deflated,
			std::uint32_t crc);

		std::uint32_t get_crc() const noexcept { return crc; }

		/// The most bytes deflate can produce from compressed_size bytes.
		static std::uint64_t max_inflated_size(std::uint64_t compressed_size) noexcept
		{
			return compressed_size * 1032;
		}

	private:
		void check_sizes(std::size_t data_size, std::uint32_t size, bool deflated) const;
		void uncompress(std::span<const std::uint8_t> data, std::uint32_t size);

		std::uint32_t crc;
	};
}
