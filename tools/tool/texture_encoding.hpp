#pragma once

#include "picture.hpp"

#include "formats/demo_resources.hpp"

#include <string>

namespace loamwick::tool
{
	/// How a picture is stored as a DDS file.
	enum class TextureEncoding
	{
		/// DXT1 for opaque pictures, DXT5 for pictures with alpha.
		automatic,
		dxt1,
		dxt5,
		/// Uncompressed 8-bit A8R8G8B8.
		rgba
	};

	/// "dxt1", "dxt5", "rgba"; anything else is a usage error.
	TextureEncoding parse_texture_encoding(const std::string &text);

	struct EncodedTexture
	{
		std::string bytes;
		/// The texture format its resource asks for ("RGB_DXT1", "RGBA_DXT5", ...).
		std::string format;
		/// "DXT1", "DXT5" or "A8R8G8B8", for messages.
		std::string layout;
		std::uint32_t levels = 0;
	};

	/// A DDS file with the whole mipmap chain down to 1 × 1. The picture's bottom row goes first,
	/// so that the texture reads as the picture would through the engine's other image readers
	/// (texture coordinate v = 0 at the bottom), as the meshes and tiles of the importers expect.
	EncodedTexture encode_texture(const Picture &picture, TextureEncoding encoding);

	/// The resource of a texture file: its name is its file name.
	formats::demo::TextureEntry texture_entry(const std::string &name, const EncodedTexture &texture,
		const std::string &wrap = "repeat");
}
