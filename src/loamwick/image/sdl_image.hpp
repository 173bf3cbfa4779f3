#pragma once

#include "loamwick/fs/byte_array.hpp"
#include "loamwick/image/abstract_image.hpp"

#include <cstdint>
#include <memory>

namespace loamwick
{
	class DataSource;

	/// Any image SDL_image decodes, converted to 8-bit RGBA texels with the bottom row first (the
	/// row order of OpenGL textures). Formats without alpha get the mean of red, green and blue.
	class SdlImage : public AbstractImage
	{
	public:
		/// Decodes the whole image file of the source with SDL_image.
		explicit SdlImage(const std::shared_ptr<DataSource> &source);

		std::uint32_t get_width() const override { return width; }
		std::uint32_t get_height() const override { return height; }
		std::uint32_t get_depth() const override { return 1; }
		std::uint32_t get_mipmap_count() const override { return 0; }
		std::uint32_t get_format() const override;
		std::uint32_t get_type() const override;
		const void *get_data(std::uint32_t, std::uint32_t) const override { return nullptr; }
		const void *get_data(std::uint32_t) const override { return data->data(); }
		std::uint32_t get_size(std::uint32_t level) const override;
		bool has_face(std::uint32_t, std::uint32_t) const override { return false; }
		bool is_compressed() const override { return false; }
		std::wstring get_name() const override { return L"SDL Image"; }

	private:
		std::uint32_t width = 0;
		std::uint32_t height = 0;
		std::shared_ptr<ByteArray> data;
	};
}
