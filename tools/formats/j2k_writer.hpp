#pragma once

#include "formats/dds_writer.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace loamwick::formats
{
	/// One plane of samples, row by row from the top, each in 0 to 2^precision - 1.
	struct J2kComponent
	{
		std::uint32_t precision = 8;
		std::vector<std::int32_t> samples;
	};

	/// A lossless JPEG 2000 file in the JP2 file format, with any number of components of any
	/// precision from 1 to 31 bits, all width × height samples.
	std::string encode_jp2(std::uint32_t width, std::uint32_t height,
		const std::vector<J2kComponent> &components);

	/// The first `components` channels (1 to 4) of an RGBA image as 8-bit components.
	std::string encode_jp2(const RgbaImage &image, unsigned components);
}
