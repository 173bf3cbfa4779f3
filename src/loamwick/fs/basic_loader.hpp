#pragma once

#include "loamwick/fs/data_source.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace loamwick
{
	/// The base of every binary reader: little-endian numbers, fixed-length strings and positions
	/// over one data source. Every read goes through the source, so a read past the end fails
	/// there with its own message.
	class BasicLoader
	{
	public:
		/// Reads from the source, starting where it stands.
		explicit BasicLoader(std::shared_ptr<DataSource> source);
		virtual ~BasicLoader();

		/// Copies exactly size bytes into buffer; fails with io_error when fewer are left.
		void read_bytes(void *buffer, std::uint32_t size);
		/// The next byte.
		std::uint8_t read_uint8();
		/// The next two bytes as a little-endian number.
		std::uint16_t read_uint16();
		/// The next four bytes as a little-endian number.
		std::uint32_t read_uint32();
		/// The next four bytes as a little-endian two's-complement number.
		std::int32_t read_int32();
		/// The next four bytes as a little-endian IEEE single-precision float.
		float read_float();

		/// The next N bytes.
		template <std::size_t N>
		std::array<std::uint8_t, N> read_array()
		{
			std::array<std::uint8_t, N> bytes;
			read_bytes(bytes.data(), static_cast<std::uint32_t>(N));
			return bytes;
		}

		/// size bytes, cut at the first NUL and decoded from UTF-8.
		std::wstring read_string(std::uint32_t size);

		/// Moves to the position, up to and including the size; beyond it fails with io_error.
		void set_position(std::uint32_t position);
		/// The position of the next byte to read.
		std::uint32_t get_position() const;
		/// The size of the source in bytes.
		std::uint32_t get_size() const;
		/// Moves on by size bytes; a target beyond the end fails like set_position.
		void skip(std::uint32_t size);
		/// The bytes between the position and the end.
		std::uint32_t get_bytes_left() const;

		/// The name of the source, as requested.
		const std::wstring &get_name() const noexcept { return source->get_name(); }
		/// The source's name up to and including its last slash.
		const std::wstring &get_name_path() const noexcept { return source->get_name_path(); }
		/// The directory or archive and the name, for messages.
		const std::wstring &get_full_name() const noexcept { return source->get_full_name(); }
		/// The source read from.
		const std::shared_ptr<DataSource> &get_data_source() const noexcept { return source; }

	private:
		std::shared_ptr<DataSource> source;
	};
}
