#include "loamwick/image/surface_object.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/image/source_rwops.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cwctype>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loamwick
{
	namespace
	{
		using Bytes = std::vector<std::uint8_t>;

		/// The picture a header announces, and the fewest bytes its encoding could hold it in.
		struct Claim
		{
			std::uint64_t width = 0;
			std::uint64_t height = 0;
			double needed_bytes = 0;
			/// The header is cut short, and the decoder would read past the end.
			bool unreadable = false;
		};

		std::uint64_t le16(const Bytes &bytes, std::size_t at)
		{
			return bytes[at] | (std::uint64_t{bytes[at + 1]} << 8);
		}

		std::uint64_t le32(const Bytes &bytes, std::size_t at)
		{
			return le16(bytes, at) | (le16(bytes, at + 2) << 16);
		}

		std::uint64_t be32(const Bytes &bytes, std::size_t at)
		{
			return (std::uint64_t{bytes[at]} << 24) | (std::uint64_t{bytes[at + 1]} << 16) |
				(std::uint64_t{bytes[at + 2]} << 8) | bytes[at + 3];
		}

		std::uint64_t magnitude(std::uint64_t word)
		{
			const std::int64_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
			return static_cast<std::uint64_t>(value < 0 ? -value : value);
		}

		Claim claim(std::uint64_t width, std::uint64_t height, double bytes_per_texel)
		{
			return {width, height, static_cast<double>(width) * static_cast<double>(height) *
					bytes_per_texel};
		}

		// A run-length packet takes two bytes or more for at most 255 texels (BMP) or 128 (TGA).
		constexpr double run_length_bytes = 1.0 / 128;
		// Deflate makes at most 1032 bytes of each byte, rows of 1-bit texels 8 texels of those.
		constexpr double deflate_bytes = 1.0 / (8 * 1032);

		std::optional<Claim> bmp_claim(const Bytes &bytes)
		{
			if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M')
			{
				return std::nullopt;
			}
			if (bytes.size() < 30)
			{
				return Claim{.unreadable = true};
			}
			if (le32(bytes, 14) == 12)
			{
				return claim(le16(bytes, 18), le16(bytes, 20),
					std::max<std::uint64_t>(le16(bytes, 24), 1) / 8.0);
			}
			const std::uint64_t compression = bytes.size() >= 34 ? le32(bytes, 30) : 0;
			const bool run_length = compression == 1 || compression == 2;
			const double texel_bytes = std::max<std::uint64_t>(le16(bytes, 28), 1) / 8.0;
			return claim(magnitude(le32(bytes, 18)), magnitude(le32(bytes, 22)),
				run_length ? run_length_bytes : texel_bytes);
		}

		std::optional<Claim> png_claim(const Bytes &bytes)
		{
			static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
			if (bytes.size() < 8 ||
				!std::equal(std::begin(signature), std::end(signature), bytes.begin()))
			{
				return std::nullopt;
			}
			if (bytes.size() < 24)
			{
				return Claim{.unreadable = true};
			}
			return claim(be32(bytes, 16), be32(bytes, 20), deflate_bytes);
		}

		/// The bytes of a source one at a time from its position, read in blocks.
		class SourceCursor
		{
		public:
			explicit SourceCursor(DataSource &source) : source(source) {}

			/// The next byte, or -1 at the end of the data.
			int next()
			{
				if (at == filled)
				{
					filled = std::min<std::uint32_t>(sizeof(block),
						source.get_size() - source.get_position());
					source.read(block, filled);
					at = 0;
					if (filled == 0)
					{
						return -1;
					}
				}
				return block[at++];
			}

		private:
			DataSource &source;
			std::uint8_t block[4096];
			std::uint32_t at = 0;
			std::uint32_t filled = 0;
		};

		/// A header number as SDL_image reads it: blanks and comments skipped, the first other
		/// character taken for a digit whatever it is, then digits, and the character after them
		/// consumed; 0 when the file ends first.
		std::int32_t read_pnm_number(SourceCursor &bytes)
		{
			int c = 0;
			do
			{
				c = bytes.next();
				if (c == '#')
				{
					do
					{
						c = bytes.next();
					} while (c >= 0 && c != '\r' && c != '\n');
				}
				if (c < 0)
				{
					return 0;
				}
			} while (std::isspace(c));
			std::uint32_t number = 0;
			do
			{
				number = number * 10 + static_cast<std::uint32_t>(c - '0');
				c = bytes.next();
				if (c < 0)
				{
					return 0;
				}
			} while (std::isdigit(c));
			return static_cast<std::int32_t>(number);
		}

		/// Reads the header numbers from the source, which stands at the start of the file.
		std::optional<Claim> pnm_claim(const Bytes &head, DataSource &source)
		{
			if (head.size() < 2 || head[0] != 'P' || head[1] < '1' || head[1] > '6')
			{
				return std::nullopt;
			}
			SourceCursor bytes(source);
			bytes.next();
			bytes.next();
			const std::int64_t width = read_pnm_number(bytes);
			const std::int64_t height = read_pnm_number(bytes);
			if (width <= 0 || height <= 0)
			{
				return std::nullopt;
			}
			// The plain formats read a missing sample as 0, so only their text proves their size:
			// a character per sample at least; a packed bitmap takes a bit per texel.
			return claim(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
				head[1] == '4' ? 1.0 / 8 : 1.0);
		}

		std::optional<Claim> tga_claim(const Bytes &bytes)
		{
			if (bytes.size() < 18)
			{
				return std::nullopt;
			}
			const bool run_length = bytes[2] >= 9;
			return claim(le16(bytes, 12), le16(bytes, 14),
				run_length ? run_length_bytes : std::max<std::uint8_t>(bytes[16], 8) / 8.0);
		}

		/// A chunk of a PNG file that claims more bytes than the file holds after it.
		struct OverlongChunk
		{
			std::string type;
			std::uint64_t offset = 0;
			std::uint64_t length = 0;
		};

		/// Walks the chunks of a PNG file up to its end chunk. libpng trusts a chunk's length:
		/// it allocates that many bytes for some chunks (eXIf, iCCP) before it reads them, and
		/// for others reads on past the end of the data, so a few bytes could claim gigabytes.
		std::optional<OverlongChunk> find_overlong_png_chunk(DataSource &source)
		{
			const std::uint64_t size = source.get_size();
			std::uint64_t offset = 8;
			while (offset + 8 <= size)
			{
				std::uint8_t header[8];
				source.set_position(static_cast<std::uint32_t>(offset));
				source.read(header, sizeof(header));
				const Bytes bytes(std::begin(header), std::end(header));
				const std::uint64_t length = be32(bytes, 0);
				std::string type(reinterpret_cast<const char *>(header + 4), 4);
				// Length, type, data and the check sum.
				if (offset + 12 + length > size)
				{
					return OverlongChunk{std::move(type), offset, length};
				}
				if (type == "IEND")
				{
					break;
				}
				offset += 12 + length;
			}
			source.set_position(0);
			return std::nullopt;
		}

		void check_png_chunks(const Bytes &head, DataSource &source)
		{
			if (!png_claim(head))
			{
				return;
			}
			if (const auto chunk = find_overlong_png_chunk(source))
			{
				source.set_position(0);
				throw io_error(format_message(L"Can`t load file '%1%' with SDL image, because its "
											  L"chunk '%2%' at offset %3% claims %4% bytes, more "
											  L"than the file holds after it.",
								   source.get_name(), ascii_to_wstring(chunk->type), chunk->offset,
								   chunk->length));
			}
		}

		/// SDL_image's decoders of these formats allocate the whole picture from the header
		/// before they read a texel, so a few bytes could otherwise claim gigabytes.
		void check_claim(const std::optional<Claim> &claimed, std::uint32_t file_size,
			const std::wstring &name)
		{
			if (claimed && claimed->unreadable)
			{
				throw io_error(format_message(L"Can`t load file '%1%' with SDL image.", name));
			}
			if (claimed && claimed->needed_bytes > static_cast<double>(file_size))
			{
				throw io_error(format_message(L"Can`t load file '%1%' with SDL image, because it "
											  L"claims %2% x %3% texels, more than its %4% bytes "
											  L"can hold.",
								   name, claimed->width, claimed->height, file_size));
			}
		}

		/// Formats whose SDL_image readers follow null pointers on hostile files: XPM (C source
		/// text) when the rows do not match the header, GIF when a frame is empty or too large to
		/// allocate, and elsewhere in its block walk. Neither serves as texture data.
		const wchar_t *refused_format(const Bytes &bytes)
		{
			auto starts_with = [&bytes](std::string_view magic) {
				return bytes.size() >= magic.size() &&
					std::equal(magic.begin(), magic.end(), bytes.begin());
			};
			if (starts_with("/* XPM */"))
			{
				return L"XPM";
			}
			return starts_with("GIF") ? L"GIF" : nullptr;
		}

		bool has_tga_suffix(const std::wstring &name)
		{
			static const std::wstring suffix = L".tga";
			if (name.size() < suffix.size())
			{
				return false;
			}
			return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
				[](wchar_t a, wchar_t b) { return static_cast<wint_t>(a) == std::towlower(b); });
		}

		/// The first bytes of the file, enough for every header the checks look at.
		Bytes read_head(DataSource &source)
		{
			source.set_position(0);
			Bytes head(std::min<std::uint32_t>(source.get_size(), 64));
			source.read(head.data(), static_cast<std::uint32_t>(head.size()));
			source.set_position(0);
			return head;
		}

		/// Decodes straight from the source, which stands at the start of the file.
		SDL_Surface *decode(DataSource &source, const char *type)
		{
			SDL_RWops *stream = open_source_rwops(source);
			if (stream == nullptr)
			{
				return nullptr;
			}
			// SDL_image frees the stream (the last argument).
			if (type == nullptr)
			{
				return IMG_Load_RW(stream, 1);
			}
			return IMG_LoadTyped_RW(stream, 1, const_cast<char *>(type));
		}
	}

	SurfaceObject::~SurfaceObject()
	{
		release();
	}

	void SurfaceObject::load(const std::shared_ptr<DataSource> &source)
	{
		release();
		const Bytes head = read_head(*source);
		if (const wchar_t *format = refused_format(head))
		{
			throw io_error(format_message(L"Can`t load file '%1%' with SDL image, because %2% files "
										  L"are not read.",
							   source->get_name(), std::wstring(format)));
		}
		const std::uint32_t file_size = source->get_size();
		const std::optional<Claim> pnm = pnm_claim(head, *source);
		source->set_position(0);
		for (const auto &claimed : {bmp_claim(head), png_claim(head), pnm})
		{
			check_claim(claimed, file_size, source->get_name());
		}
		check_png_chunks(head, *source);
		surface = decode(*source, nullptr);
		if (surface == nullptr && has_tga_suffix(source->get_name()))
		{
			check_claim(tga_claim(head), file_size, source->get_name());
			source->set_position(0);
			surface = decode(*source, "TGA");
		}
		if (surface == nullptr)
		{
			throw io_error(format_message(L"Can`t load file '%1%' with SDL image.", source->get_name()));
		}
		log_info(LogCategoryType::sdl_image, format_message(L"Loading image '%1%'.", source->get_name()));
	}

	void SurfaceObject::lock()
	{
		if (surface != nullptr && !locked)
		{
			SDL_LockSurface(surface);
			locked = true;
		}
	}

	void SurfaceObject::unlock()
	{
		if (surface != nullptr && locked)
		{
			SDL_UnlockSurface(surface);
			locked = false;
		}
	}

	void SurfaceObject::release()
	{
		unlock();
		if (surface != nullptr)
		{
			SDL_FreeSurface(surface);
			surface = nullptr;
		}
	}
}
