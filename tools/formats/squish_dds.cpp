#include "formats/squish_dds.hpp"

#include <squish.h>

#include <stdexcept>

namespace loamwick::formats
{
	DdsFile make_squish_dds(bool dxt5, const std::vector<RgbaImage> &levels)
	{
		if (levels.empty() || levels[0].width == 0 || levels[0].height == 0)
		{
			throw std::invalid_argument("A DDS file needs a base level of at least 1 x 1 texels.");
		}
		const DdsPixelFormat format = dxt5 ? DdsPixelFormat::dxt5() : DdsPixelFormat::dxt1();
		const int flags = (dxt5 ? squish::kDxt5 | squish::kWeightColourByAlpha : squish::kDxt1) |
			squish::kColourIterativeClusterFit;

		DdsFile file;
		DdsHeader &header = file.header;
		header.width = levels[0].width;
		header.height = levels[0].height;
		header.pixel_format_flags = format.flags;
		header.fourcc = format.fourcc;
		header.flags |= dds::linear_size;
		header.pitch_or_linear_size = static_cast<std::uint32_t>(squish::GetStorageRequirements(
			static_cast<int>(header.width), static_cast<int>(header.height), flags));
		if (levels.size() > 1)
		{
			header.flags |= dds::mipmap_count;
			header.caps |= dds::mipmap | dds::complex;
			header.mipmap_count = static_cast<std::uint32_t>(levels.size() - 1);
		}
		for (const RgbaImage &level : levels)
		{
			const int width = static_cast<int>(level.width);
			const int height = static_cast<int>(level.height);
			std::string blocks(static_cast<std::size_t>(squish::GetStorageRequirements(width, height, flags)), '\0');
			squish::CompressImage(level.pixels.data(), width, height, blocks.data(), flags);
			file.data += blocks;
		}
		return file;
	}
}
