#pragma once

#include "loamwick/image/texture_format_type.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace loamwick
{
	class AbstractImage;
	class DataSource;

	/// The first bytes of an image file, which a codec looks at to recognise its format.
	using ImageHeader = std::array<std::uint8_t, 32>;

	/// What a texture asks of an image file.
	struct ImageRequest
	{
		/// The texture's first format: block-compressed data in a file must match it.
		TextureFormatType format;
		/// S3TC blocks cannot reach the driver (it or the configuration lacks the extension), so
		/// DXT data that matches the format is decoded to RGBA texels instead.
		bool decode_s3tc = false;
	};

	/// Recognises one image file format and decodes it.
	class AbstractCodec
	{
	public:
		virtual ~AbstractCodec() = default;

		/// Whether the file whose first bytes are in the header is of the codec's format.
		virtual bool check(const ImageHeader &header) const = 0;
		/// source stands at position 0.
		virtual std::shared_ptr<AbstractImage> load(const std::shared_ptr<DataSource> &source,
			const ImageRequest &request) const = 0;
		/// The codec's name, for the log.
		virtual std::wstring get_name() const = 0;
	};
}
