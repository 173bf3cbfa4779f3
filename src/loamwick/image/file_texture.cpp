/*
 * Fills a texture with the contents of an image file and carries its settings to and from XML.
 * Loading creates the texture object, has ImageLoader decode the file through the owner's file
 * system and hands the result to set_image; the request names the wanted format and says whether
 * S3TC data is to be decoded. Changing the file name unloads the texture, and so does destroying
 * it.
 */
#include "loamwick/image/file_texture.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/image/abstract_image.hpp"
#include "loamwick/image/image_loader.hpp"
#include "loamwick/resource/resource_context.hpp"

namespace loamwick
{
	namespace
	{
		// Once per run: every DXT texture of a world is decoded alike.
		void warn_of_decoded_s3tc()
		{
			static bool warned = false;
			if (warned)
			{
				return;
			}
			warned = true;
			log_warning(LogCategoryType::image,
				L"Can`t use S3TC compressed textures, because 'GL_EXT_texture_compression_s3tc' "
				L"extension is missing or switched off: their images are uploaded as uncompressed RGBA "
				L"texels.");
		}
	}

	FileTexture::FileTexture(const std::wstring &name, ResourceContext *owner) : Texture(name, owner)
	{
	}

	FileTexture::FileTexture(XmlReader &reader, ResourceContext *owner) : Texture(L"", owner)
	{
		load_xml(reader);
	}

	FileTexture::~FileTexture()
	{
		unload();
	}

	void FileTexture::set_file_name(const std::wstring &value)
	{
		file_name = value;
		unload();
	}

	void FileTexture::do_load()
	{
		if (get_owner() == nullptr)
		{
			throw internal_error(format_message(L"Can`t load texture '%1%', because it belongs to no "
												L"resource context.",
									 get_name()));
		}
		const ImageRequest request{get_format(), decodes_s3tc()};
		if (request.decode_s3tc)
		{
			warn_of_decoded_s3tc();
		}
		// Creation stays outside the try block: if it throws, the handler that deletes the object
		// does not run.
		create_texture_object();
		try
		{
			set_image(ImageLoader::get().load(file_name, request, get_owner()->get_file_system()));
		}
		catch (...)
		{
			// Whether decoding or upload failed, the object has to go before the exception travels
			// on, or an empty texture object would stay behind.
			delete_texture_object();
			throw;
		}
	}

	// The elements are read in the order in which do_save_to_xml writes them, so a new setting has
	// to go into both methods at the same place.
	void FileTexture::do_load_from_xml(XmlReader &reader)
	{
		set_name(reader.read_value<std::wstring>(L"name"));
		file_name = reader.read_value<std::wstring>(L"file_name");
		read_formats(reader);
		// The target just read decides which wrap modes follow.
		Texture::set_target(read_enum_value<TextureTargetType>(reader, L"target"));
		read_filters(reader);
		set_mipmap_filter(read_enum_value<TextureMipmapType>(reader, L"mipmap_filter"));
		read_anisotropic_filter(reader);
		set_mipmap_count(reader.read_value<std::uint32_t>(L"mipmap_count"));
		read_wraps(reader);
	}

	void FileTexture::do_save_to_xml(XmlWriter &writer) const
	{
		writer.write_element(L"name", get_name());
		writer.write_element(L"file_name", file_name);
		write_formats(writer);
		writer.write_value(L"target", get_target());
		write_filters(writer);
		writer.write_value(L"mipmap_filter", get_mipmap_filter());
		writer.write_value(L"anisotropic_filter", get_anisotropic_filter());
		writer.write_value(L"mipmap_count", get_mipmap_count());
		write_wraps(writer);
	}
}
