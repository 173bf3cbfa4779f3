/*
 * Converts a picture into a texture file and registers it in a world's texture list. The arguments
 * are checked first, then the picture is read and encoded, and only then do the bytes and the list
 * entry go to the WorldData object, which is committed last.
 */
#include "import_commands.hpp"

#include "texture_encoding.hpp"
#include "world.hpp"
#include "world_names.hpp"

namespace loamwick::tool
{
	namespace
	{
		int run_import_texture(const std::vector<std::string> &arguments, const Output &output)
		{
			const ParsedArguments parsed = parse_arguments(arguments, {{}, {"--name", "--format"}});
			expect_names(parsed, 2, 2);
			const std::filesystem::path image = parsed.names[0];
			// Without --name the file's stem is the starting point, brick for brick.png, and the
			// outcome passes the same check as a name that was typed.
			const std::string name = parsed.value("--name", import_name_from(image.stem().string(), "texture"));
			check_import_name(name);
			// Tests for the option itself and not for an empty value, so that an empty --format
			// still reaches the parser and is not mistaken for automatic.
			const TextureEncoding encoding = parsed.values.count("--format") != 0
				? parse_texture_encoding(parsed.value("--format", ""))
				: TextureEncoding::automatic;

			WorldData data(parsed.names[1]);
			const Picture picture = read_picture(image);
			// A picture that can't be read or encoded throws by this point, before any file or
			// entry is handed to data.
			const EncodedTexture texture = encode_texture(picture, encoding);
			const std::string file = texture_file(name);
			data.files().write(file, texture.bytes);
			// The entry is built from the same file name as the bytes written above; the two must
			// agree for the list to point at the texture.
			data.add("textures", formats::demo::textures_xml({texture_entry(file, texture)}, {}),
				"import-texture " + image.filename().string() + " as " + name);
			data.commit();
			output.out << "Texture " << file << " from " << image.filename().string() << ": "
					   << picture.image.width << " x " << picture.image.height << ", " << texture.layout
					   << ", " << texture.levels << " levels, format " << texture.format << ".\n";
			return 0;
		}
	}

	Command import_texture_command()
	{
		return {"import-texture", "IMAGE DIR [--name NAME] [--format dxt1|dxt5|rgba]",
			"converts a picture into a texture of the world DIR",
			"Converts a picture (PNG, JPEG, BMP, TGA, ... as SDL_image reads them) into a DDS file\n"
			"with its whole mipmap chain, textures/NAME.dds in the data directory of the world DIR,\n"
			"and registers the texture of that name. Opaque pictures become DXT1, pictures with\n"
			"alpha DXT5, compressed by libsquish at its best quality. The picture's bottom row is\n"
			"the texture's first, as the engine reads the picture itself, so texture coordinate\n"
			"v = 0 is its bottom edge. Importing a NAME again replaces the texture.\n"
			"\n"
			"options:\n"
			"  --name NAME      the texture's name (letters, digits, '_', '-'); the file's by default\n"
			"  --format dxt1    DXT1 whatever the alpha (its alpha is one bit)\n"
			"  --format dxt5    DXT5 whatever the alpha\n"
			"  --format rgba    uncompressed A8R8G8B8\n",
			run_import_texture};
	}
}
