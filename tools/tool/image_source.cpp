/*
 * Chooses the texture format for an image file and loads it through the engine's image loader. The
 * format functions look only at the leading bytes that read_start delivers, so a caller reads
 * those, derives a format and passes it to load_image. Before loading, load_image finds out which
 * codec would take the file and, if that is the SDL codec, tests the whole content, so that
 * unknown data ends in a clear error.
 */
#include "image_source.hpp"

#include "loamwick/fs/data_source.hpp"
#include "loamwick/fs/dir_archive.hpp"
#include "loamwick/fs/file_system.hpp"
#include "loamwick/image/image_codecs.hpp"
#include "loamwick/image/image_loader.hpp"
#include "loamwick/core/encoding.hpp"
#include "loamwick/scene/library.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cwctype>
#include <stdexcept>
#include <string>

namespace loamwick::tool
{
	namespace
	{
		// These offsets count from the start of the file, with the four bytes of the magic
		// included.
		constexpr std::size_t fourcc_offset = 84;
		constexpr std::size_t pixel_format_flags_offset = 80;
		constexpr std::uint32_t ddpf_fourcc = 0x4;

		// Needs at + 3 to lie inside bytes. The casts come before the shifts because a byte of
		// 0x80 or more shifted by 24 would not fit a signed int.
		std::uint32_t le32(const std::vector<std::uint8_t> &bytes, std::size_t at)
		{
			return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
				(static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
				(static_cast<std::uint32_t>(bytes[at + 3]) << 24);
		}

		/// The FourCC of a DDS header that names one, else empty.
		std::string fourcc_of(const std::vector<std::uint8_t> &header)
		{
			// The size is tested first, so the comparison and the later reads stay inside the
			// buffer: 84 + 4 = 88 bytes are needed, and a shorter header yields an empty string.
			const bool dds = header.size() >= fourcc_offset + 4 &&
				std::equal(header.begin(), header.begin() + 4, "DDS ");
			if (!dds || (le32(header, pixel_format_flags_offset) & ddpf_fourcc) == 0)
			{
				return {};
			}
			return std::string(header.begin() + fourcc_offset, header.begin() + fourcc_offset + 4);
		}

		bool ends_with_tga(const std::wstring &name)
		{
			// For a shorter name the subtraction below would wrap round and substr would throw.
			if (name.size() < 4)
			{
				return false;
			}
			std::wstring suffix = name.substr(name.size() - 4);
			std::transform(suffix.begin(), suffix.end(), suffix.begin(),
				[](wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); });
			return suffix == L".tga";
		}

		/// The codec the image loader would choose for the file's first 32 bytes.
		const AbstractCodec *choose_codec(const std::vector<std::uint8_t> &start)
		{
			// Zeroed first, so a file shorter than the header is checked with zeros after its last
			// byte.
			ImageHeader header{};
			std::copy_n(start.begin(), std::min(start.size(), header.size()), header.begin());
			// The first codec that accepts the header wins, so their order matters. The loader
			// keeps ownership of the codec returned.
			for (const auto &codec : ImageLoader::get().get_codecs())
			{
				if (codec->check(header))
				{
					return codec.get();
				}
			}
			return nullptr;
		}

		std::vector<std::uint8_t> read_all(const DataFile &file)
		{
			const auto source = open_data_file(file);
			std::vector<std::uint8_t> bytes(source->get_size());
			source->read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
			return bytes;
		}
	}

	TextureFormatType format_keeping_blocks(const std::vector<std::uint8_t> &header)
	{
		const std::string fourcc = fourcc_of(header);
		if (fourcc == "DXT1")
		{
			return TextureFormatType::rgba_dxt1;
		}
		// DXT2 and DXT3 share one block layout and differ only in whether the colours are
		// premultiplied; the same holds for DXT4 and DXT5.
		if (fourcc == "DXT2" || fourcc == "DXT3")
		{
			return TextureFormatType::rgba_dxt3;
		}
		if (fourcc == "DXT4" || fourcc == "DXT5")
		{
			return TextureFormatType::rgba_dxt5;
		}
		if (fourcc == "ATI1")
		{
			return TextureFormatType::l_latc1;
		}
		if (fourcc == "ATI2")
		{
			return TextureFormatType::la_3dc;
		}
		return TextureFormatType::rgba8;
	}

	TextureFormatType format_for_decoding(const std::vector<std::uint8_t> &header)
	{
		const TextureFormatType kept = format_keeping_blocks(header);
		return kept == TextureFormatType::l_latc1 || kept == TextureFormatType::la_3dc
			? TextureFormatType::rgba8
			: kept;
	}

	bool sdl_image_reads(const std::vector<std::uint8_t> &bytes, const std::wstring &name)
	{
		// TGA files have no magic number at their start, so the name has to decide.
		if (ends_with_tga(name))
		{
			return true;
		}
		using Recogniser = int (*)(SDL_RWops *);
		static const Recogniser recognisers[] = {IMG_isICO, IMG_isCUR, IMG_isBMP, IMG_isGIF, IMG_isJPG,
			IMG_isLBM, IMG_isPCX, IMG_isPNG, IMG_isPNM, IMG_isTIF, IMG_isXCF, IMG_isXPM, IMG_isXV,
			IMG_isWEBP};
		// SDL_image's readers only read: the bytes are not changed through the stream.
		auto *data = const_cast<std::uint8_t *>(bytes.data());
		// SDL refuses a stream of no bytes, so an empty file ends as not recognised.
		SDL_RWops *stream = SDL_RWFromMem(data, static_cast<int>(bytes.size()));
		if (stream == nullptr)
		{
			return false;
		}
		bool known = false;
		// The recognisers put the stream back where they found it, so one stream serves them in
		// turn.
		for (const Recogniser recognise : recognisers)
		{
			if (recognise(stream) != 0)
			{
				known = true;
				break;
			}
		}
		// Frees the stream alone; the bytes still belong to the caller.
		SDL_RWclose(stream);
		return known;
	}

	std::vector<std::uint8_t> read_start(const DataFile &file, std::uint32_t count)
	{
		const auto source = open_data_file(file);
		std::vector<std::uint8_t> bytes(std::min(count, source->get_size()));
		source->read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
		return bytes;
	}

	std::shared_ptr<AbstractImage> load_image(const DataFile &file, TextureFormatType format)
	{
		initialize_library();
		SDL_Init(0);
		const AbstractCodec *codec = choose_codec(read_start(file, sizeof(ImageHeader)));
		// A null codec fails the cast as well, which leaves the verdict on such a file to the
		// loader. The whole file is read here only for the SDL codec.
		if (dynamic_cast<const SdlCodec *>(codec) != nullptr && !sdl_image_reads(read_all(file), utf8_to_wstring(file.name)))
		{
			throw std::runtime_error("unknown image format");
		}
		FileSystem file_system;
		file_system.add_archive(std::make_shared<DirArchive>(utf8_to_wstring(file.root.string())));
		return ImageLoader::get().load(utf8_to_wstring(file.name), ImageRequest{format, true}, file_system);
	}
}
