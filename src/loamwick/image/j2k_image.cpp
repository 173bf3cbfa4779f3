/*
 * Decodes a JP2 file with OpenJPEG and repacks its separate component planes into one interleaved
 * buffer that OpenGL can upload. The constructor does the work: it connects the library to the
 * data source through the read, skip and seek callbacks, decodes, checks that the planes agree in
 * size, picks the element width from the highest precision and copies the samples. A failed decode
 * or check throws, so the getters only report stored values.
 */
#include "loamwick/image/j2k_image.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/gl/opengl.hpp"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

namespace loamwick
{
	namespace
	{
		// The decoder reads the source through a buffer of this size, never the whole file at once.
		constexpr OPJ_SIZE_T stream_chunk_size = 64 * 1024;

		DataSource &source_of(void *user)
		{
			return *static_cast<DataSource *>(user);
		}

		// Hands OpenJPEG up to size bytes and returns how many it got; -1 tells the library that
		// the stream has ended. With 100 bytes left, a request for 65536 returns 100 and the next
		// one -1. A read error also becomes -1, because a C++ exception must not pass through the
		// C library's frames.
		OPJ_SIZE_T read_bytes(void *buffer, OPJ_SIZE_T size, void *user)
		{
			DataSource &source = source_of(user);
			const std::uint32_t left = source.get_size() - source.get_position();
			if (left == 0)
			{
				return static_cast<OPJ_SIZE_T>(-1);
			}
			const auto count = static_cast<std::uint32_t>(std::min<OPJ_SIZE_T>(size, left));
			try
			{
				source.read(buffer, count);
			}
			catch (const std::exception &)
			{
				return static_cast<OPJ_SIZE_T>(-1);
			}
			return count;
		}

		// Moves relative to the current position, stops at either end of the source and returns
		// the distance really moved. At position 90 of 100 bytes, a skip of 20 ends at 100 and
		// returns 10.
		OPJ_OFF_T skip_bytes(OPJ_OFF_T size, void *user)
		{
			DataSource &source = source_of(user);
			const std::int64_t position = source.get_position();
			const std::int64_t target =
				std::clamp<std::int64_t>(position + size, 0, static_cast<std::int64_t>(source.get_size()));
			source.set_position(static_cast<std::uint32_t>(target));
			return static_cast<OPJ_OFF_T>(target - position);
		}

		// Takes an absolute position and, unlike skip_bytes, refuses one outside the source
		// instead of clamping it; the position just past the last byte is allowed.
		OPJ_BOOL seek_bytes(OPJ_OFF_T position, void *user)
		{
			DataSource &source = source_of(user);
			if (position < 0 || position > static_cast<OPJ_OFF_T>(source.get_size()))
			{
				return OPJ_FALSE;
			}
			source.set_position(static_cast<std::uint32_t>(position));
			return OPJ_TRUE;
		}

		// OpenJPEG's own messages stay out of the output; its errors only explain a failure.
		void keep_error(const char *message, void *user)
		{
			auto &errors = *static_cast<std::string *>(user);
			errors += message;
		}

		void ignore_message(const char *, void *) {}

		// Owns the three OpenJPEG handles, so they are released on return and also when refuse
		// throws halfway. A pointer that was never filled stays null and is skipped.
		struct Decoder
		{
			opj_codec_t *codec = nullptr;
			opj_stream_t *stream = nullptr;
			opj_image_t *image = nullptr;

			~Decoder()
			{
				if (image != nullptr)
				{
					opj_image_destroy(image);
				}
				if (codec != nullptr)
				{
					opj_destroy_codec(codec);
				}
				if (stream != nullptr)
				{
					opj_stream_destroy(stream);
				}
			}
		};

		std::wstring trimmed(std::string text)
		{
			while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
			{
				text.pop_back();
			}
			std::replace(text.begin(), text.end(), '\n', ' ');
			return ascii_to_wstring(text);
		}

		[[noreturn]] void refuse(const std::wstring &message,
			SourceLocation where = SourceLocation::current())
		{
			throw io_error(message, where);
		}
	}

	J2kImage::J2kImage(const std::shared_ptr<DataSource> &source)
	{
		source->set_position(0);
		Decoder decoder;
		std::string errors;
		decoder.codec = opj_create_decompress(OPJ_CODEC_JP2);
		opj_dparameters_t parameters;
		opj_set_default_decoder_parameters(&parameters);
		opj_set_error_handler(decoder.codec, keep_error, &errors);
		opj_set_warning_handler(decoder.codec, ignore_message, nullptr);
		opj_set_info_handler(decoder.codec, ignore_message, nullptr);
		decoder.stream = opj_stream_create(stream_chunk_size, OPJ_TRUE);
		opj_stream_set_user_data(decoder.stream, source.get(), nullptr);
		opj_stream_set_user_data_length(decoder.stream, source->get_size());
		opj_stream_set_read_function(decoder.stream, read_bytes);
		opj_stream_set_skip_function(decoder.stream, skip_bytes);
		opj_stream_set_seek_function(decoder.stream, seek_bytes);

		// The library needs these steps in this order; the chain stops at the first that fails,
		// and what keep_error collected goes into the message below.
		const bool decoded = opj_setup_decoder(decoder.codec, &parameters) &&
			opj_read_header(decoder.stream, decoder.codec, &decoder.image) &&
			opj_decode(decoder.codec, decoder.stream, decoder.image) &&
			opj_end_decompress(decoder.codec, decoder.stream);
		if (!decoded || decoder.image == nullptr)
		{
			refuse(format_message(L"Can`t decode JPEG 2000 file '%1%': %2%", source->get_name(),
					   trimmed(errors)));
		}
		const opj_image_t &image = *decoder.image;
		component_count = image.numcomps;
		if (component_count < 1 || component_count > 4)
		{
			refuse(format_message(L"Only images with one to four components are supported, not with "
								  L"%1% components.",
					   component_count));
		}
		static constexpr std::uint32_t formats[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
		format = formats[component_count - 1];
		width = image.comps[0].w;
		height = image.comps[0].h;

		std::uint32_t max_precision = 0;
		for (std::uint32_t j = 0; j < component_count; ++j)
		{
			const opj_image_comp_t &component = image.comps[j];
			// Every sample index runs over the first component's size.
			if (component.w != width || component.h != height || component.data == nullptr)
			{
				refuse(format_message(L"Can`t load JPEG 2000 file '%1%', because its component %2% "
									  L"has %3% x %4% samples instead of %5% x %6%.",
						   source->get_name(), j, component.w, component.h, width, height));
			}
			max_precision = std::max(max_precision, component.prec);
		}
		if (max_precision <= 8)
		{
			bytes_per_component = 1;
			type = GL_UNSIGNED_BYTE;
		}
		else if (max_precision <= 16)
		{
			bytes_per_component = 2;
			type = GL_UNSIGNED_SHORT;
		}
		else if (max_precision <= 32)
		{
			bytes_per_component = 4;
			type = GL_UNSIGNED_INT;
		}
		else
		{
			refuse(format_message(L"Can`t load JPEG 2000 file '%1%', because its precision of %2% "
								  L"bits is above 32 bits.",
					   source->get_name(), max_precision));
		}
		const std::size_t texels = static_cast<std::size_t>(width) * height;
		const std::size_t bytes = texels * component_count * bytes_per_component;
		// get_size reports 32 bits, so a larger buffer is refused: 32768 x 32768 texels of four
		// 1-byte components need 4294967296 bytes, one more than fits.
		if (bytes > std::numeric_limits<std::uint32_t>::max())
		{
			refuse(format_message(L"Can`t load JPEG 2000 file '%1%', because its %2% x %3% texels are "
								  L"too many.",
					   source->get_name(), width, height));
		}
		data = std::make_shared<ByteArray>(bytes);
		for (std::uint32_t j = 0; j < component_count; ++j)
		{
			const opj_image_comp_t &component = image.comps[j];
			// Brings a component of lower precision up to the range of the deepest one: 5 bits
			// beside 8 bits give a shift of 3, so 31 becomes 248.
			const std::uint32_t shift = max_precision - component.prec;
			for (std::size_t i = 0; i < texels; ++i)
			{
				const auto sample = static_cast<std::uint32_t>(component.data[i]);
				// Shifting a 32-bit value by 32 or more is undefined in C++, hence the zero.
				const std::uint32_t value = shift >= 32 ? 0 : sample << shift;
				// Planes become interleaved texels: texel 2, component 1 of 3 lands at element 7.
				set_data(data->data(), i * component_count + j, value, bytes_per_component);
			}
		}
	}

	std::uint32_t J2kImage::get_size(std::uint32_t level) const
	{
		return level == 0 ? static_cast<std::uint32_t>(data->size()) : 0;
	}

	// The index counts elements, not bytes: with size 2, index 3 fills bytes 6 and 7. Bits above
	// the size are dropped, and memcpy writes in the machine's byte order without needing an
	// aligned address.
	void J2kImage::set_data(std::uint8_t *data, std::size_t index, std::uint32_t value,
		std::uint32_t size)
	{
		switch (size)
		{
		case 1:
			data[index] = static_cast<std::uint8_t>(value);
			return;
		case 2:
		{
			const auto element = static_cast<std::uint16_t>(value);
			std::memcpy(data + index * 2, &element, 2);
			return;
		}
		case 4:
			std::memcpy(data + index * 4, &value, 4);
			return;
		default:
			throw internal_error(format_message(L"Can`t find value %1% in the switch", size));
		}
	}
}
