/*
 * Lets SDL pull its input from a DataSource through four callbacks placed in a newly allocated
 * SDL_RWops. The stream's private slot holds a plain pointer to the source, from which the read
 * and seek callbacks recover it. Both work on the source's own position, so moving that elsewhere
 * also moves the stream.
 */
#include "loamwick/image/source_rwops.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/fs/data_source.hpp"

#include <SDL_error.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace loamwick
{
	namespace
	{
		DataSource &source_of(SDL_RWops *context)
		{
			return *static_cast<DataSource *>(context->hidden.unknown.data1);
		}

		int fail_read(void *buffer, std::uint64_t size, const std::string &message)
		{
			// The "%s" keeps percent signs inside the message from being taken as format
			// directives.
			SDL_SetError("%s", message.c_str());
			std::memset(buffer, 0, static_cast<std::size_t>(size));
			return -1;
		}

		int SDLCALL read_source(SDL_RWops *context, void *buffer, int size, int count)
		{
			// This also keeps a zero size away from the division at the end.
			if (size <= 0 || count <= 0)
			{
				return 0;
			}
			DataSource &source = source_of(context);
			// The product needs 64 bits, since two large ints could overflow. With size 4, count 3
			// and 10 bytes left, 10 bytes are copied, 2 zeroed and 2 objects returned.
			const std::uint64_t wanted = static_cast<std::uint64_t>(size) * static_cast<std::uint64_t>(count);
			const std::uint64_t left = source.get_size() - source.get_position();
			const auto copied = static_cast<std::uint32_t>(std::min(wanted, left));
			// No exception may cross the decoder's C code.
			try
			{
				source.read(buffer, copied);
			}
			catch (const ExtendedException &e)
			{
				// SDL keeps only the first 128 bytes of the error: the message, without the place.
				return fail_read(buffer, wanted, wstring_to_utf8(e.get_description()));
			}
			catch (const std::exception &e)
			{
				return fail_read(buffer, wanted, e.what());
			}
			std::memset(static_cast<std::uint8_t *>(buffer) + copied, 0,
				static_cast<std::size_t>(wanted - copied));
			return static_cast<int>(copied / static_cast<std::uint32_t>(size));
		}

		// As SDL's memory streams do: a target before the start or past the end stops there.
		int SDLCALL seek_source(SDL_RWops *context, int offset, int whence)
		{
			DataSource &source = source_of(context);
			std::int64_t base = 0;
			switch (whence)
			{
			case SEEK_SET:
				break;
			case SEEK_CUR:
				base = source.get_position();
				break;
			case SEEK_END:
				base = source.get_size();
				break;
			default:
				SDL_SetError("Unknown value for 'whence'");
				return -1;
			}
			// At position 90 of 100, an offset of 20 gives 110 and lands on 100.
			const std::int64_t target =
				std::clamp<std::int64_t>(base + offset, 0, static_cast<std::int64_t>(source.get_size()));
			source.set_position(static_cast<std::uint32_t>(target));
			return static_cast<int>(target);
		}

		int SDLCALL write_nothing(SDL_RWops *, const void *, int, int)
		{
			SDL_SetError("Images are read, not written");
			return -1;
		}

		int SDLCALL close_source(SDL_RWops *context)
		{
			// Only the stream is freed; the source stays with its owner.
			SDL_FreeRW(context);
			return 0;
		}
	}

	SDL_RWops *open_source_rwops(DataSource &source)
	{
		SDL_RWops *stream = SDL_AllocRW();
		if (stream == nullptr)
		{
			return nullptr;
		}
		stream->read = read_source;
		stream->seek = seek_source;
		stream->write = write_nothing;
		stream->close = close_source;
		stream->hidden.unknown.data1 = &source;
		return stream;
	}
}
