#pragma once

#include "formats/dds_writer.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace loamwick
{
	class DataSource;
}

namespace loamwick::test
{
	/// What a log file gained since the object was made: the test programs share their logs when
	/// all tests run in one process.
	class LogTail
	{
	public:
		explicit LogTail(const std::string &file);
		std::string text() const;

	private:
		std::string file;
		std::size_t start;
	};

	/// A data source holding the bytes under the name.
	std::shared_ptr<DataSource> memory_source(const std::wstring &name, const std::string &bytes);

	/// Distinct texels that vary over the image: red with x, green with y, blue and alpha mixed.
	formats::RgbaImage pattern(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 0);

	/// Each 4 × 4 block holds two values per channel, so block encoders reproduce it exactly.
	formats::RgbaImage two_tone_blocks(std::uint32_t width, std::uint32_t height,
		std::uint32_t seed = 0);

	// Image files for SDL_image, rows given from the top of the picture.
	std::string bmp_24(std::uint32_t width, std::uint32_t height,
		const std::vector<std::array<std::uint8_t, 3>> &rgb);
	std::string bmp_8(std::uint32_t width, std::uint32_t height,
		const std::vector<std::array<std::uint8_t, 3>> &palette, const std::vector<std::uint8_t> &indices);
	std::string bmp_565(std::uint32_t width, std::uint32_t height, const std::vector<std::uint16_t> &texels);
	std::string tga_32(const formats::RgbaImage &image);
	std::string png_rgba(const formats::RgbaImage &image);
	/// 45 bytes: a PNG of one texel whose next chunk, of the given type, claims 65535 bytes of
	/// which the file holds 4.
	std::string png_with_chunk_past_the_end(const char *type);
}
