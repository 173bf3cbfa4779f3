/*
 * Turns a picture into the bytes of a DDS file with mipmaps and into the resource entry that
 * describes it. encode_texture settles the format, builds one mip chain and hands it to the
 * uncompressed or the DXT writer. texture_entry then takes the format name from that same result,
 * so entry and bytes agree.
 */
#include "texture_encoding.hpp"

#include "command_line.hpp"

#include "formats/image_writers.hpp"
#include "formats/squish_dds.hpp"

namespace loamwick::tool
{
	TextureEncoding parse_texture_encoding(const std::string &text)
	{
		if (text == "dxt1")
		{
			return TextureEncoding::dxt1;
		}
		if (text == "dxt5")
		{
			return TextureEncoding::dxt5;
		}
		if (text == "rgba")
		{
			return TextureEncoding::rgba;
		}
		throw UsageError("--format takes dxt1, dxt5 or rgba, not '" + text + "'");
	}

	EncodedTexture encode_texture(const Picture &picture, TextureEncoding encoding)
	{
		// From here on the encoding is a concrete one, so the default branch of the switch stands
		// for dxt1 alone.
		if (encoding == TextureEncoding::automatic)
		{
			encoding = picture.has_alpha ? TextureEncoding::dxt5 : TextureEncoding::dxt1;
		}
		// Flipped before the chain is built, so that the smaller levels have their bottom row
		// first too.
		const auto levels = formats::mip_chain(formats::flipped(picture.image));
		EncodedTexture texture;
		texture.levels = static_cast<std::uint32_t>(levels.size());
		switch (encoding)
		{
		case TextureEncoding::rgba:
			texture.bytes = formats::make_dds(formats::DdsPixelFormat::a8r8g8b8(), levels).bytes();
			texture.format = "RGBA8";
			texture.layout = "A8R8G8B8";
			break;
		case TextureEncoding::dxt5:
			texture.bytes = formats::make_squish_dds(true, levels).bytes();
			texture.format = "RGBA_DXT5";
			texture.layout = "DXT5";
			break;
		default:
			texture.bytes = formats::make_squish_dds(false, levels).bytes();
			// DXT1's one-bit alpha is only read with the RGBA variant.
			texture.format = picture.has_alpha ? "RGBA_DXT1" : "RGB_DXT1";
			texture.layout = "DXT1";
		}
		return texture;
	}

	formats::demo::TextureEntry texture_entry(const std::string &name, const EncodedTexture &texture,
		const std::string &wrap)
	{
		formats::demo::TextureEntry entry;
		entry.name = name;
		entry.file_name = name;
		entry.format = texture.format;
		entry.wrap = wrap;
		return entry;
	}
}
