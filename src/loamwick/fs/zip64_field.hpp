#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace loamwick
{
	/// The Zip64 extended-information field (id 0x0001) of a zip header's extra field. It holds
	/// 8-byte values for the header's 32-bit fields that are set to 0xFFFFFFFF, and only for
	/// those, in a fixed order: uncompressed size, compressed size, local header offset.
	class Zip64Field
	{
	public:
		/// The value of a 32-bit header field whose real value is in the Zip64 field.
		static constexpr std::uint32_t in_field = 0xFFFFFFFF;

		/// Finds the field in the extra field; an extra field without it gives an empty one.
		explicit Zip64Field(std::span<const std::uint8_t> extra);

		/// Whether the extra field holds the Zip64 field.
		bool is_present() const noexcept { return present; }

		/// The header's value, or the field's next value in its place when the header's is
		/// 0xFFFFFFFF and the field holds one. Values of 4 GiB or more fail: sizes and positions
		/// in the engine's files are 32-bit.
		std::uint32_t take(std::uint32_t header_value, const std::wstring &entry_name,
			const std::wstring &archive_name);

		/// Values that no 32-bit size or position holds.
		static std::uint32_t to_32_bits(std::uint64_t value, const std::wstring &what,
			const std::wstring &archive_name);

	private:
		std::span<const std::uint8_t> values;
		std::size_t next = 0;
		bool present = false;
	};
}
