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
		explicit BasicLoader(std::shared_ptr<DataSource> source);
		virtual ~BasicLoader();

		void read_bytes(void *buffer, std::uint32_t size);
		std::uint8_t read_uint8();
		std::uint16_t read_uint16();
		std::uint32_t read_uint32();
		std::int32_t read_int32();
		float read_float();

		template <std::size_t N>
		std::array<std::uint8_t, N> read_array()
		{
			std::array<std::uint8_t, N> bytes;
			read_bytes(bytes.data(), static_cast<std::uint32_t>(N));
			return bytes;
		}

		/// size bytes, cut at the first NUL and decoded from UTF-8.
		std::wstring read_string(std::uint32_t size);

		void set_position(std::uint32_t position);
		std::uint32_t get_position() const;
		std::uint32_t get_size() const;
		/// Moves on by size bytes; a target beyond the end fails like set_position.
		void skip(std::uint32_t size);
		std::uint32_t get_bytes_left() const;

		const std::wstring &get_name() const noexcept { return source->get_name(); }
		const std::wstring &get_name_path() const noexcept { return source->get_name_path(); }
		const std::wstring &get_full_name() const noexcept { return source->get_full_name(); }
		const std::shared_ptr<DataSource> &get_data_source() const noexcept { return source; }

	private:
		std::shared_ptr<DataSource> source;
	};
}
