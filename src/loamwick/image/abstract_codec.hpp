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

	/// Recognises one image file format and decodes it.
	class AbstractCodec
	{
	public:
		virtual ~AbstractCodec() = default;

		virtual bool check(const ImageHeader &header) const = 0;
		/// source stands at position 0; format is the texture's requested format.
		virtual std::shared_ptr<AbstractImage> load(const std::shared_ptr<DataSource> &source,
			TextureFormatType format) const = 0;
		virtual std::wstring get_name() const = 0;
	};
}
