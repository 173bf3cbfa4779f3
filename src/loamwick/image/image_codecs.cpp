/*
 * Recognises image files by their first bytes and builds the matching image object from the
 * source. Only the DDS codec passes the request on; the other two ignore it.
 */
#include "loamwick/image/image_codecs.hpp"

#include "loamwick/image/dds_image.hpp"
#include "loamwick/image/j2k_image.hpp"
#include "loamwick/image/sdl_image.hpp"

namespace loamwick
{
	bool DdsCodec::check(const ImageHeader &header) const
	{
		return header[0] == 'D' && header[1] == 'D' && header[2] == 'S' && header[3] == ' ';
	}

	std::shared_ptr<AbstractImage> DdsCodec::load(const std::shared_ptr<DataSource> &source,
		const ImageRequest &request) const
	{
		return std::make_shared<DdsImage>(source, request);
	}

	bool J2kCodec::check(const ImageHeader &header) const
	{
		// The JP2 signature box starts with its own length, 12 (0x0C), and its type; the brand of
		// the file type box starts at byte 20. A raw codestream has neither box and does not
		// match.
		return header[0] == 0x00 && header[1] == 0x00 && header[2] == 0x00 && header[3] == 0x0C &&
			header[4] == 'j' && header[5] == 'P' && header[6] == ' ' && header[7] == ' ' &&
			header[20] == 'j' && header[21] == 'p' && header[22] == '2';
	}

	std::shared_ptr<AbstractImage> J2kCodec::load(const std::shared_ptr<DataSource> &source,
		const ImageRequest &) const
	{
		return std::make_shared<J2kImage>(source);
	}

	bool SdlCodec::check(const ImageHeader &) const
	{
		return true;
	}

	std::shared_ptr<AbstractImage> SdlCodec::load(const std::shared_ptr<DataSource> &source,
		const ImageRequest &) const
	{
		return std::make_shared<SdlImage>(source);
	}
}
