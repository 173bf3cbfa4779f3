#pragma once

#include "loamwick/fs/byte_array.hpp"
#include "loamwick/image/abstract_image.hpp"

#include <cstdint>
#include <memory>

namespace loamwick
{
	class DataSource;

	/// A JPEG 2000 file (the JP2 file format) decoded with OpenJPEG: one to four components at
	/// their decoded precision in 8, 16 or 32 bits each, the top row first.
	class J2kImage : public AbstractImage
	{
	public:
		/// Decodes the whole JPEG 2000 file (codestream or JP2) of the source.
		explicit J2kImage(const std::shared_ptr<DataSource> &source);

		std::uint32_t get_width() const override { return width; }
		std::uint32_t get_height() const override { return height; }
		std::uint32_t get_depth() const override { return 1; }
		std::uint32_t get_mipmap_count() const override { return 0; }
		std::uint32_t get_format() const override { return format; }
		std::uint32_t get_type() const override { return type; }
		const void *get_data(std::uint32_t, std::uint32_t) const override { return nullptr; }
		const void *get_data(std::uint32_t) const override { return data->data(); }
		std::uint32_t get_size(std::uint32_t level) const override;
		bool has_face(std::uint32_t, std::uint32_t) const override { return false; }
		bool is_compressed() const override { return false; }
		/// Rows follow one another without padding.
		std::uint32_t get_row_alignment() const override { return 1; }
		std::wstring get_name() const override { return L"J2kImage"; }

		/// The colour components per pixel (1 to 4).
		std::uint32_t get_component_count() const { return component_count; }
		/// Bytes per component: 1, or 2 for more than 8 bits.
		std::uint32_t get_bytes_per_component() const { return bytes_per_component; }

		/// Stores value as an unsigned integer of `size` bytes (1, 2 or 4) at element `index`.
		static void set_data(std::uint8_t *data, std::size_t index, std::uint32_t value,
			std::uint32_t size);

	private:
		std::uint32_t width = 0;
		std::uint32_t height = 0;
		std::uint32_t component_count = 0;
		std::uint32_t bytes_per_component = 0;
		std::uint32_t format = 0;
		std::uint32_t type = 0;
		std::shared_ptr<ByteArray> data;
	};
}
