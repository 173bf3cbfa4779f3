#pragma once

#include "formats/dds_writer.hpp"

#include <vector>

namespace loamwick::formats
{
	/// DXT1 or DXT5 DDS files compressed by libsquish at its best quality (iterative cluster fit,
	/// colours weighted by alpha for DXT5). `levels` is the base level followed by its mipmaps,
	/// rows in the order they go into the file, as `make_dds` takes them.
	DdsFile make_squish_dds(bool dxt5, const std::vector<RgbaImage> &levels);
}
