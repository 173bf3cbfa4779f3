#pragma once

#include "data_file.hpp"

#include "loamwick/image/texture_format_type.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace loamwick
{
	class AbstractImage;
}

namespace loamwick::tool
{
	/// The first format a texture would need to read the file as it is stored: the block format
	/// of a DDS file with a FourCC that has one, RGBA8 for everything else.
	TextureFormatType format_keeping_blocks(const std::vector<std::uint8_t> &header);

	/// As format_keeping_blocks, except for the one- and two-channel block formats, which are
	/// asked for as RGBA8 so that the engine decodes them itself.
	TextureFormatType format_for_decoding(const std::vector<std::uint8_t> &header);

	/// Whether the SDL codec's reader takes the bytes: a format SDL_image recognises by content,
	/// or TGA by the name's suffix.
	bool sdl_image_reads(const std::vector<std::uint8_t> &bytes, const std::wstring &name);

	/// The file read as a texture load on a driver without S3TC reads it: the image loader with
	/// its codecs, asked for the format with block data decoded to RGBA texels, through a file
	/// system whose one archive is the file's data directory. A file that no reader takes fails
	/// with "unknown image format".
	std::shared_ptr<AbstractImage> load_image(const DataFile &file, TextureFormatType format);

	/// The file's first bytes, up to count.
	std::vector<std::uint8_t> read_start(const DataFile &file, std::uint32_t count);
}
