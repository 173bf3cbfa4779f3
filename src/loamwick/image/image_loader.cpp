/*
 * Chooses a codec for an image file by its leading bytes. One process-wide loader holds the codec
 * list; register_image_codecs fills it, and load offers the header to one codec after another
 * until one accepts it and gets the whole source. With no codec registered, or none that accepts,
 * load throws.
 */
#include "loamwick/image/image_loader.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/image/dds_mask_table.hpp"
#include "loamwick/image/image_codecs.hpp"

namespace loamwick
{
	ImageLoader::ImageLoader()
	{
		// Called only for its side effect: the table is built here and not during a first lookup.
		get_dds_mask_table();
	}

	ImageLoader &ImageLoader::get()
	{
		static ImageLoader loader;
		return loader;
	}

	void ImageLoader::add_codec(const std::shared_ptr<AbstractCodec> &codec)
	{
		codecs.push_back(codec);
		log_info(LogCategoryType::library, format_message(L"Using '%1%'.", codec->get_name()));
	}

	std::shared_ptr<AbstractImage> ImageLoader::load(const std::wstring &name,
		TextureFormatType format, const FileSystem &file_system) const
	{
		return load(name, ImageRequest{format}, file_system);
	}

	std::shared_ptr<AbstractImage> ImageLoader::load(const std::wstring &name,
		const ImageRequest &request, const FileSystem &file_system) const
	{
		const std::shared_ptr<DataSource> source = file_system.get_data_source(name);
		ImageHeader header{};
		for (std::uint8_t &byte : header)
		{
			source->read(&byte, 1);
		}
		// The header reads moved the position, and the codec has to start at the first byte.
		source->set_position(0);
		for (const auto &codec : codecs)
		{
			if (codec->check(header))
			{
				return codec->load(source, request);
			}
		}
		throw invalid_parameter(format_message(L"Can`t load image '%1%', because no codec supports "
											   L"that format.",
									name));
	}

	void register_image_codecs()
	{
		ImageLoader &loader = ImageLoader::get();
		loader.add_codec(std::make_shared<DdsCodec>());
		loader.add_codec(std::make_shared<J2kCodec>());
		loader.add_codec(std::make_shared<SdlCodec>());
	}
}
