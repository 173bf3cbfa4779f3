/*
 * Encodes equally sized integer planes as a JP2 file in memory with OpenJPEG. The plane version of
 * encode_jp2 checks its input, copies it into an OpenJPEG image and runs the encoder, whose output
 * arrives through stream callbacks in an OutputBuffer. The RgbaImage version splits the pixels
 * into planes and hands them to the first. Failures that are detected leave through refuse as
 * exceptions, and text reported by the library is added to the encoding error.
 */
#include "formats/j2k_writer.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace loamwick::formats
{
	namespace
	{
		// The position is kept apart from the size because the encoder seeks back to fill in
		// lengths it learns only later.
		struct OutputBuffer
		{
			std::string bytes;
			std::size_t position = 0;
		};

		OPJ_SIZE_T write_bytes(void *data, OPJ_SIZE_T size, void *user)
		{
			auto &out = *static_cast<OutputBuffer *>(user);
			// Grows only when the write passes the end. With 100 bytes held and the position at
			// 40, writing 4 bytes replaces 40 to 43 and keeps the rest.
			if (out.bytes.size() < out.position + size)
			{
				out.bytes.resize(out.position + size);
			}
			std::memcpy(out.bytes.data() + out.position, data, size);
			out.position += size;
			return size;
		}

		OPJ_OFF_T skip_bytes(OPJ_OFF_T size, void *user)
		{
			auto &out = *static_cast<OutputBuffer *>(user);
			out.position += static_cast<std::size_t>(size);
			if (out.bytes.size() < out.position)
			{
				// Skipping past the end leaves a gap of zero bytes that a later write can fill.
				out.bytes.resize(out.position);
			}
			return size;
		}

		OPJ_BOOL seek_bytes(OPJ_OFF_T position, void *user)
		{
			static_cast<OutputBuffer *>(user)->position = static_cast<std::size_t>(position);
			return OPJ_TRUE;
		}

		// Appends, so that several messages from one run are all kept.
		void keep_error(const char *message, void *user)
		{
			*static_cast<std::string *>(user) += message;
		}

		void ignore_message(const char *, void *) {}

		[[noreturn]] void refuse(const std::wstring &message,
			SourceLocation where = SourceLocation::current())
		{
			throw invalid_parameter(message, where);
		}

		// Each resolution halves the image; OpenJPEG refuses more than the smaller side allows.
		int resolutions_for(std::uint32_t width, std::uint32_t height)
		{
			int count = 1;
			const std::uint32_t side = std::min(width, height);
			// For a smaller side of 5 the shifts give 2, 1 and 0, so the count stops at 3. Sides
			// of 32 and more reach the cap of 6.
			while (count < 6 && (side >> count) > 0)
			{
				++count;
			}
			return count;
		}

		OPJ_COLOR_SPACE colour_space_for(std::size_t components)
		{
			if (components <= 2)
			{
				return OPJ_CLRSPC_GRAY;
			}
			return components <= 4 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_UNSPECIFIED;
		}

		using ImagePtr = std::unique_ptr<opj_image_t, decltype(&opj_image_destroy)>;
		using CodecPtr = std::unique_ptr<opj_codec_t, decltype(&opj_destroy_codec)>;
		using StreamPtr = std::unique_ptr<opj_stream_t, decltype(&opj_stream_destroy)>;

		// The samples of each component must number exactly width * height: the copy below trusts
		// their count, and OpenJPEG sizes its buffers from the dimensions. encode_jp2 checks this
		// first.
		ImagePtr make_image(std::uint32_t width, std::uint32_t height,
			const std::vector<J2kComponent> &components)
		{
			std::vector<opj_image_cmptparm_t> parameters(components.size());
			for (std::size_t i = 0; i < components.size(); ++i)
			{
				auto &p = parameters[i];
				std::memset(&p, 0, sizeof(p));
				p.dx = 1;
				p.dy = 1;
				p.w = width;
				p.h = height;
				p.prec = components[i].precision;
				p.sgnd = 0;
			}
			ImagePtr image(opj_image_create(static_cast<OPJ_UINT32>(parameters.size()),
							   parameters.data(), colour_space_for(components.size())),
				&opj_image_destroy);
			if (!image)
			{
				refuse(L"OpenJPEG can`t create the image.");
			}
			// With steps of 1 and an origin of 0, the image area matches the component size
			// exactly.
			image->x0 = 0;
			image->y0 = 0;
			image->x1 = width;
			image->y1 = height;
			for (std::size_t i = 0; i < components.size(); ++i)
			{
				std::copy(components[i].samples.begin(), components[i].samples.end(),
					image->comps[i].data);
			}
			return image;
		}
	}

	std::string encode_jp2(std::uint32_t width, std::uint32_t height,
		const std::vector<J2kComponent> &components)
	{
		if (width == 0 || height == 0 || components.empty())
		{
			refuse(L"A JPEG 2000 image needs texels and at least one component.");
		}
		for (const auto &component : components)
		{
			// The cast comes before the multiplication, so the product is not cut to 32 bits where
			// size_t is wider.
			if (component.samples.size() != static_cast<std::size_t>(width) * height ||
				component.precision < 1 || component.precision > 31)
			{
				refuse(format_message(L"A component needs %1% samples of 1 to 31 bits, not %2% of "
									  L"%3% bits.",
						   width * height, component.samples.size(), component.precision));
			}
		}
		ImagePtr image = make_image(width, height, components);
		CodecPtr codec(opj_create_compress(OPJ_CODEC_JP2), &opj_destroy_codec);
		std::string errors;
		opj_set_error_handler(codec.get(), keep_error, &errors);
		opj_set_warning_handler(codec.get(), ignore_message, nullptr);
		opj_set_info_handler(codec.get(), ignore_message, nullptr);

		opj_cparameters_t parameters;
		opj_set_default_encoder_parameters(&parameters);
		parameters.tcp_numlayers = 1;
		parameters.cp_disto_alloc = 1;
		// A rate of 0 asks for no compression limit, which together with the default reversible
		// transform keeps the samples lossless.
		parameters.tcp_rates[0] = 0;
		parameters.numresolution = resolutions_for(width, height);
		// No transform across components, so planes of any number and meaning are coded
		// independently.
		parameters.tcp_mct = 0;
		// Declared before the stream, so it outlives the stream that points to it.
		OutputBuffer out;
		StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE), &opj_stream_destroy);
		// The null argument is the free function: the buffer stays owned by this function.
		opj_stream_set_user_data(stream.get(), &out, nullptr);
		opj_stream_set_write_function(stream.get(), write_bytes);
		opj_stream_set_skip_function(stream.get(), skip_bytes);
		opj_stream_set_seek_function(stream.get(), seek_bytes);
		// opj_encode may take over the image's sample buffers: nothing reads them afterwards.
		const bool done = opj_setup_encoder(codec.get(), &parameters, image.get()) &&
			opj_start_compress(codec.get(), image.get(), stream.get()) &&
			opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
		if (!done)
		{
			refuse(format_message(L"OpenJPEG can`t encode the image: %1%", ascii_to_wstring(errors)));
		}
		// The stream goes first, so nothing can call back into the buffer while it is returned.
		stream.reset();
		return out.bytes;
	}

	std::string encode_jp2(const RgbaImage &image, unsigned components)
	{
		if (components < 1 || components > 4)
		{
			refuse(format_message(L"An RGBA image has 1 to 4 channels, not %1%.", components));
		}
		// Precision is not set here, so the planes use the default of J2kComponent.
		std::vector<J2kComponent> planes(components);
		for (unsigned c = 0; c < components; ++c)
		{
			planes[c].samples.resize(static_cast<std::size_t>(image.width) * image.height);
			for (std::size_t i = 0; i < planes[c].samples.size(); ++i)
			{
				// Channels are interleaved four to a pixel: green (c = 1) of pixel 2 is at index
				// 9. Asking for 3 components therefore drops alpha, and 1 keeps red alone.
				planes[c].samples[i] = image.pixels[i * 4 + c];
			}
		}
		return encode_jp2(image.width, image.height, planes);
	}
}
