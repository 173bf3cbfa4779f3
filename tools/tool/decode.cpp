/*
 * Decodes one level of an image into a PNG file. The run function checks the arguments and fixes
 * both paths, loads the image in the format its first bytes call for, picks a cube face where
 * there is one, and has to_rgba convert the texels before anything is written. Wrong arguments
 * surface as UsageError, while a level or face that the image lacks is a runtime_error.
 */
#include "decode.hpp"

#include "data_file.hpp"
#include "image_source.hpp"
#include "log_directory.hpp"
#include "texel_conversion.hpp"

#include "formats/image_writers.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/image/abstract_image.hpp"
#include "loamwick/image/cube_face_type.hpp"
#include "loamwick/image/dds_image.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace loamwick::tool
{
	namespace
	{
		const char *const details =
			"Reads IMAGE (DDS, JPEG 2000 or anything SDL_image reads) with the engine's image\n"
			"loader and its codecs, as a texture load does, and writes one level of what reaches\n"
			"the texture to OUT.png as 8-bit RGBA.\n"
			"\n"
			"options:\n"
			"  --level N   the mipmap level, 0 (the base level, the default) to the last\n"
			"  --face F    the face of a cube map: positive_x, negative_x, positive_y,\n"
			"              negative_y, positive_z or negative_z (default: the first face present)\n"
			"\n"
			"Row 0 of the PNG is the first row the engine uploads, the row at texture coordinate\n"
			"t = 0. DDS and JPEG 2000 rows come in file order, so the PNG shows them as the file\n"
			"stores them; images read through SDL_image are uploaded bottom row first, so their PNG\n"
			"is the picture upside down. The slices of a volume are stacked, the first at the top.\n"
			"\n"
			"The DDS reader is asked for the format a texture needs to read the file as stored:\n"
			"RGBA_DXT1 for DXT1, RGBA_DXT3 for DXT2 and DXT3, RGBA_DXT5 for DXT4 and DXT5 (their\n"
			"blocks are decoded by the engine as for a driver without S3TC, premultiplied colours\n"
			"left as they are),\n"
			"RGBA8 for everything else (ATI1 and ATI2 blocks are then decoded by the engine into\n"
			"luminance, and luminance with alpha).\n"
			"\n"
			"Channels become 8 bits as OpenGL normalises them: an n-bit integer v gives\n"
			"round(v * 255 / (2^n - 1)), so 16-bit values give round(v / 257); 32-bit floats are\n"
			"clamped to 0 to 1 and give round(f * 255). Samples that a reader keeps below the\n"
			"full range of their type (12-bit JPEG 2000 samples in 16 bits) stay that dark.\n"
			"Luminance fills red, green and blue; a format without alpha gives alpha 255.\n";

		// The size of a dimension after halving it the given number of times, at least 1: 300
		// halved twice is 75, 5 halved three times is 1. Shifting a 32-bit value by 32 or more is
		// undefined, hence the separate case.
		std::uint32_t halve(std::uint32_t value, std::uint32_t times)
		{
			return times >= 32 ? 1 : std::max(1u, value >> times);
		}

		bool is_cube_map(const AbstractImage &image)
		{
			const auto *dds = dynamic_cast<const DdsImage *>(&image);
			return dds != nullptr && dds->get_face_count() > 0;
		}

		/// The cube face enumerant of a face name.
		std::uint32_t face_named(const std::string &name)
		{
			for (const auto &face : CubeFaceUtil::rows())
			{
				if (wstring_to_utf8(face.name) == name)
				{
					return static_cast<std::uint32_t>(face.value);
				}
			}
			throw UsageError("unknown face '" + name + "'");
		}

		// An empty face_name takes the first face, in the order of CubeFaceUtil::rows(), that is
		// present at this level. Without a result picture_of reads the level with no face, as it
		// does for images that are not cube maps.
		std::optional<std::uint32_t> chosen_face(const AbstractImage &image, std::uint32_t level,
			const std::string &face_name)
		{
			if (!is_cube_map(image))
			{
				if (!face_name.empty())
				{
					throw std::runtime_error("the image is not a cube map, it has no face " + face_name);
				}
				return std::nullopt;
			}
			if (!face_name.empty())
			{
				const std::uint32_t face = face_named(face_name);
				if (!image.has_face(level, face))
				{
					throw std::runtime_error("the cube map has no face " + face_name);
				}
				return face;
			}
			for (const auto &face : CubeFaceUtil::rows())
			{
				if (image.has_face(level, static_cast<std::uint32_t>(face.value)))
				{
					return static_cast<std::uint32_t>(face.value);
				}
			}
			return std::nullopt;
		}

		formats::RgbaImage picture_of(const AbstractImage &image, std::uint32_t level,
			std::optional<std::uint32_t> face)
		{
			const auto *data =
				static_cast<const std::uint8_t *>(face ? image.get_data(level, *face) : image.get_data(level));
			// The three dimensions shrink independently: a 64 x 16 image at level 5 is 2 x 1.
			const std::uint32_t width = halve(image.get_width(), level);
			const std::uint32_t height = halve(image.get_height(), level);
			const std::uint32_t slices = halve(image.get_depth(), level);
			return to_rgba({image.get_format(), image.get_type(), data, image.get_size(level), width,
				height, slices, image.get_row_alignment()});
		}

		void write_file(const std::filesystem::path &path, const std::string &bytes)
		{
			// Binary mode keeps Windows from turning a byte 0x0A inside the PNG into two bytes. A
			// file that failed to open also fails the write, so the one test below covers both.
			std::ofstream out(path, std::ios::binary | std::ios::trunc);
			out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
			if (!out)
			{
				throw std::runtime_error("can't write '" + path.string() + "'");
			}
		}

		int run(const std::vector<std::string> &arguments, const Output &output)
		{
			const ParsedArguments parsed = parse_arguments(arguments, {{}, {"--level", "--face"}});
			expect_names(parsed, 2, 2);
			const std::uint32_t level = parsed.number("--level", 0);
			const std::string face_name = parsed.value("--face", "");
			const DataFile file = locate_data_file(parsed.names[0], "");
			// Made absolute before LogDirectory exists, like the input file, so that a later
			// change of the working directory does not move the output.
			const auto png = std::filesystem::absolute(parsed.names[1]);

			// Declared outside the block because it outlives both the logs and the loaded image.
			formats::RgbaImage picture;
			{
				const LogDirectory logs;
				// Only the check matters here, the result is dropped: a misspelt face is a usage
				// error even when the image can't be read or is no cube map.
				if (!face_name.empty())
				{
					face_named(face_name);
				}
				// 128 bytes hold the magic and the header of a DDS file, 4 + 124.
				const auto image = load_image(file, format_for_decoding(read_start(file, 128)));
				// The count leaves out the base level, so it is itself the last valid level: with
				// a count of 8, levels 0 to 8 pass and 9 fails.
				if (level > image->get_mipmap_count())
				{
					throw std::runtime_error("the image has no level " + std::to_string(level) +
						", its last level is " + std::to_string(image->get_mipmap_count()));
				}
				picture = picture_of(*image, level, chosen_face(*image, level, face_name));
			}
			// Written only after decoding has succeeded, so a broken image leaves an existing PNG
			// as it was.
			write_file(png, formats::encode_png(picture));
			output.out << parsed.names[1] << ": " << picture.width << " x " << picture.height
					   << " texels of level " << level << " of " << file.shown << "\n";
			return 0;
		}
	}

	Command decode_command()
	{
		return {"decode", "IMAGE OUT.png [--level N] [--face F]",
			"writes what the engine reads from an image into a PNG file", details, run};
	}
}
