/*
 * Uploads images into an OpenGL texture object and keeps the sampling settings that go with it. A
 * texture object has to be created before an image is set, because the upload binds whatever name
 * is stored. Setters for filters and wraps only raise a flag, which the next use turns into GL
 * calls after binding; changing the formats or the target unloads the texture instead. The XML
 * helpers read and write the same settings and leave the order of the elements to their caller.
 */
#include "loamwick/image/texture.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/abstract_image.hpp"
#include "loamwick/image/cube_face_type.hpp"
#include "loamwick/image/texture_mipmap_util.hpp"
#include "loamwick/resource/resource_context.hpp"

#include <algorithm>
#include <cwctype>
#include <limits>
#include <sstream>

namespace loamwick
{
	namespace
	{
		// Mipmap sizes round down but stop at 1, so 5 gives 2, then 1, then 1 again. A narrow
		// texture thus keeps a valid width while its height still shrinks.
		std::uint32_t halve(std::uint32_t value)
		{
			return std::max(1u, value / 2);
		}

		// The enumerators hold the GL constants themselves, so a cast is enough.
		GLenum gl_target(TextureTargetType target)
		{
			return static_cast<GLenum>(target);
		}

		// Entry points beyond OpenGL 1.1 exist only once the extension layer found them.
		template <typename Function>
		Function require(Function function, const wchar_t *name, const std::wstring &texture)
		{
			if (function == nullptr)
			{
				throw opengl_error(format_message(L"Can`t upload texture '%1%', because '%2%' is "
												  L"missing.",
									   texture, std::wstring(name)));
			}
			return function;
		}
	}

	std::wstring read_single_name(XmlReader &reader, const std::wstring &name)
	{
		const std::wstring text = reader.read_value<std::wstring>(name);
		// Without a space, find returns npos and the whole text is kept; "linear extra" gives
		// "linear", and a leading space gives an empty name.
		return text.substr(0, text.find(L' '));
	}

	Texture::Texture(const std::wstring &name, ResourceContext *owner) : Resource(name, owner)
	{
	}

	Texture::~Texture()
	{
		// This has to happen here: once the base destructor runs, a virtual call no longer reaches
		// this class's do_unload.
		unload();
	}

	void Texture::do_unload()
	{
		delete_texture_object();
		memory_size = 0;
	}

	void Texture::do_use()
	{
		glBindTexture(gl_target(target), texture_object);
		if (wrap_changed)
		{
			set_texture_wrap();
		}
		if (filter_changed)
		{
			update_filter();
		}
	}

	void Texture::create_texture_object()
	{
		// Dropping the old object first keeps a repeated call from leaking its name.
		delete_texture_object();
		GLuint name = 0;
		glGenTextures(1, &name);
		texture_object = name;
	}

	void Texture::delete_texture_object()
	{
		// Zero stands for no object, and resetting to it makes a second call harmless.
		if (texture_object != 0)
		{
			const GLuint name = texture_object;
			glDeleteTextures(1, &name);
			texture_object = 0;
		}
	}

	// Reading the front format relies on the list never being empty, which set_formats and
	// read_formats ensure by refusing empty lists. A texture without an owner has no configuration
	// to forbid the extension, so the driver alone decides.
	bool Texture::decodes_s3tc() const
	{
		if (!is_s3tc_format(formats.front()))
		{
			return false;
		}
		constexpr auto s3tc = OpenglExtensionType::ext_texture_compression_s3tc;
		const bool allowed =
			get_owner() == nullptr || get_owner()->get_quality_settings().is_extension_allowed(s3tc);
		return !allowed || !has_extension(s3tc);
	}

	TextureFormatType Texture::get_upload_format() const
	{
		return decodes_s3tc() ? get_decoded_s3tc_format(formats.front()) : formats.front();
	}

	void Texture::set_size(std::uint32_t new_width, std::uint32_t new_height, std::uint32_t new_depth)
	{
		width = new_width;
		height = new_height;
		depth = new_depth;
	}

	// Works in a fixed order: bind, choose the number of levels, upload them, then send the
	// sampling settings while the texture is still bound. It leaves no texture bound on the
	// target.
	void Texture::set_image(const std::shared_ptr<AbstractImage> &image)
	{
		set_size(image->get_width(), image->get_height(), image->get_depth());
		const GLenum bound = gl_target(target);
		glBindTexture(bound, texture_object);

		std::uint32_t levels = 1;
		bool generated = false;
		if (image->get_mipmap_count() > 0)
		{
			// Both counts leave out the base level, hence the added one: a limit of 2 and an image
			// with 9 mipmaps upload levels 0 to 2.
			levels = std::min(mipmap_count, image->get_mipmap_count()) + 1;
		}
		else if (mipmap_count > 0 && has_extension(OpenglExtensionType::sgis_generate_mipmap))
		{
			glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
			// The limit is cut to the largest GLint so that the cast can't turn it negative.
			glTexParameteri(bound, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(std::min<std::uint32_t>(
															  mipmap_count, std::numeric_limits<GLint>::max())));
			// Generation has to be switched on before the upload, because the driver builds the
			// chain when the base level is specified. The level count stays at 1, so only that
			// base level is sent.
			glTexParameteri(bound, GL_GENERATE_MIPMAP, GL_TRUE);
			generated = true;
		}
		if (!generated)
		{
			// Without this a chain cut short by mipmap_count (or by its file) leaves the texture
			// incomplete, and a mipmapped filter then samples nothing.
			glTexParameteri(bound, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
		}

		// A row of 5 texels at 3 bytes takes 15 bytes; with an alignment of 4, GL would expect the
		// next row at byte 16 and skew a tightly packed image.
		glPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(image->get_row_alignment()));
		const auto internal_format = static_cast<GLenum>(get_upload_format());
		std::uint32_t level_width = width;
		std::uint32_t level_height = height;
		std::uint32_t level_depth = depth;
		for (std::uint32_t level = 0; level < levels; ++level)
		{
			upload_level(*image, internal_format, level, level_width, level_height, level_depth);
			level_width = halve(level_width);
			level_height = halve(level_height);
			level_depth = halve(level_depth);
		}
		// The alignment is context state rather than part of the texture, so GL's default of 4 is
		// put back for other uploads.
		glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
		upload_memory_size(levels);

		// Wraps and filters are stored in the texture object, so they are sent whatever the flags
		// say; both calls clear their flag.
		set_texture_wrap();
		update_filter();
		glBindTexture(bound, 0);
	}

	// Sends one level to the target that is already bound. Compressed data is described by its
	// byte size, plain data by its pixel format and type.
	void Texture::upload_level(const AbstractImage &image, std::uint32_t internal_format,
		std::uint32_t level, std::uint32_t level_width, std::uint32_t level_height,
		std::uint32_t level_depth)
	{
		const auto w = static_cast<GLsizei>(level_width);
		const auto h = static_cast<GLsizei>(level_height);
		const auto d = static_cast<GLsizei>(level_depth);
		const auto size = static_cast<GLsizei>(image.get_size(level));
		const auto pixel_format = static_cast<GLenum>(image.get_format());
		const auto type = static_cast<GLenum>(image.get_type());
		const bool compressed = image.is_compressed();
		const GLint l = static_cast<GLint>(level);
		switch (target)
		{
		case TextureTargetType::texture_1d:
			if (compressed)
			{
				require(gl::glCompressedTexImage1D, L"glCompressedTexImage1D", get_name())(
					GL_TEXTURE_1D, l, internal_format, w, 0, size,
					image.get_data(level));
			}
			else
			{
				glTexImage1D(GL_TEXTURE_1D, l, static_cast<GLint>(internal_format), w, 0, pixel_format,
					type, image.get_data(level));
			}
			return;
		case TextureTargetType::texture_2d:
			if (compressed)
			{
				require(gl::glCompressedTexImage2D, L"glCompressedTexImage2D", get_name())(
					GL_TEXTURE_2D, l, internal_format, w, h, 0, size,
					image.get_data(level));
			}
			else
			{
				glTexImage2D(GL_TEXTURE_2D, l, static_cast<GLint>(internal_format), w, h, 0,
					pixel_format, type, image.get_data(level));
			}
			return;
		case TextureTargetType::texture_3d:
			if (compressed)
			{
				require(gl::glCompressedTexImage3D, L"glCompressedTexImage3D", get_name())(
					GL_TEXTURE_3D, l, internal_format, w, h, d, 0, size,
					image.get_data(level));
			}
			else
			{
				// Plain 3D uploads also need a looked-up entry point, unlike the 1D and 2D calls,
				// which belong to OpenGL 1.1.
				require(gl::glTexImage3D, L"glTexImage3D", get_name())(
					GL_TEXTURE_3D, l, static_cast<GLint>(internal_format), w, h, d, 0,
					pixel_format, type, image.get_data(level));
			}
			return;
		case TextureTargetType::cube_map:
			for (const auto &row : CubeFaceUtil::rows())
			{
				// The row's value serves both as the key for the image's face and as the GL target
				// it is uploaded to.
				const auto face = static_cast<std::uint32_t>(row.value);
				if (!image.has_face(level, face))
				{
					continue;
				}
				if (compressed)
				{
					require(gl::glCompressedTexImage2D, L"glCompressedTexImage2D", get_name())(
					face, l, internal_format, w, h, 0, size,
						image.get_data(level, face));
				}
				else
				{
					glTexImage2D(face, l, static_cast<GLint>(internal_format), w, h, 0, pixel_format,
						type, image.get_data(level, face));
				}
			}
			return;
		}
	}

	// Adds up the texel sizes of the given levels using the upload format, so an S3TC texture that
	// gets decoded is counted at its larger plain size. A 4 x 2 texture at 32 bits with three
	// levels gives 32 + 8 + 4 = 44 bytes.
	void Texture::upload_memory_size(std::uint32_t levels)
	{
		const std::uint64_t bits = get_bits_per_texel(get_upload_format());
		std::uint64_t total = 0;
		std::uint64_t w = width;
		std::uint64_t h = height;
		std::uint64_t d = depth;
		for (std::uint32_t level = 0; level < levels; ++level)
		{
			// Adding 7 rounds up to whole bytes: 5 x 3 texels at 4 bits are 60 bits and count as 8
			// bytes.
			total += (w * h * d * bits + 7) / 8;
			// The chain ends at a single texel, however many levels were passed in.
			if (w <= 1 && h <= 1 && d <= 1)
			{
				break;
			}
			w = std::max<std::uint64_t>(1, w / 2);
			h = std::max<std::uint64_t>(1, h / 2);
			d = std::max<std::uint64_t>(1, d / 2);
		}
		// A sum beyond 32 bits is reported as the largest value instead of wrapping to a small
		// one.
		memory_size = static_cast<std::uint32_t>(
			std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
	}

	// Acts on whatever is bound to the target, so the texture must be bound first.
	void Texture::update_filter()
	{
		const GLenum bound = gl_target(target);
		// GL has one minification setting for both choices, so the filter within a level and the
		// one between levels are merged into a single value.
		glTexParameteri(bound, GL_TEXTURE_MIN_FILTER,
			static_cast<GLint>(TextureMipmapUtil::get_min_filter(static_cast<std::uint32_t>(min_filter),
				mipmap_filter)));
		glTexParameteri(bound, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(mag_filter));
		// A request for 16 on a driver that allows 8 sends 8. Values below 1 are not sent, as GL
		// rejects them.
		const float anisotropy = std::min(anisotropic_filter, get_max_anisotropic_filter());
		if (anisotropy >= 1.0f && mipmap_filter != TextureMipmapType::none)
		{
			glTexParameterf(bound, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
		}
		// Only textures that ever compared send it, so every other texture keeps its calls.
		if (depth_compare || depth_compare_sent)
		{
			glTexParameteri(bound, GL_TEXTURE_COMPARE_MODE,
				depth_compare ? GL_COMPARE_R_TO_TEXTURE : GL_NONE);
			glTexParameteri(bound, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
			// After comparing is turned off, GL_NONE goes out once and this becomes false, so
			// later updates skip the block.
			depth_compare_sent = depth_compare;
		}
		filter_changed = false;
	}

	// Sends only the coordinates the target has, to the texture currently bound. The flag is
	// cleared last, so it stays set if the target is unknown.
	void Texture::set_texture_wrap()
	{
		const GLenum bound = gl_target(target);
		switch (target)
		{
		case TextureTargetType::texture_1d:
			glTexParameteri(bound, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap_s));
			break;
		case TextureTargetType::texture_2d:
		case TextureTargetType::cube_map:
			glTexParameteri(bound, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap_t));
			glTexParameteri(bound, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap_s));
			break;
		case TextureTargetType::texture_3d:
			glTexParameteri(bound, GL_TEXTURE_WRAP_R, static_cast<GLint>(wrap_r));
			glTexParameteri(bound, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap_t));
			glTexParameteri(bound, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap_s));
			break;
		default:
			throw internal_error(format_message(L"Can`t find value %1% in the switch",
									 static_cast<std::uint32_t>(target)));
		}
		wrap_changed = false;
	}

	void Texture::set_formats(const Formats &value)
	{
		// The check comes before the assignment, so a refused list leaves the old formats in
		// place.
		if (value.empty())
		{
			throw invalid_parameter(format_message(L"Texture '%1%' needs at least one format.",
										get_name()));
		}
		formats = value;
		unload();
	}

	void Texture::set_target(TextureTargetType value)
	{
		target = value;
		// A GL texture object keeps the target it was first bound to, so the old one can't be
		// reused.
		unload();
	}

	void Texture::set_mag_filter(TextureFilterType value)
	{
		mag_filter = value;
		filter_changed = true;
	}

	void Texture::set_min_filter(TextureFilterType value)
	{
		min_filter = value;
		filter_changed = true;
	}

	void Texture::set_mipmap_filter(TextureMipmapType value)
	{
		mipmap_filter = value;
		filter_changed = true;
	}

	void Texture::set_anisotropic_filter(float value)
	{
		// The value is stored as given; update_filter limits it to what the driver offers.
		anisotropic_filter = value;
		filter_changed = true;
	}

	void Texture::set_depth_compare(bool value)
	{
		if (value != depth_compare)
		{
			depth_compare = value;
			filter_changed = true;
		}
	}

	void Texture::set_wrap_s(TextureWrapType value)
	{
		wrap_s = value;
		wrap_changed = true;
	}

	void Texture::set_wrap_t(TextureWrapType value)
	{
		wrap_t = value;
		wrap_changed = true;
	}

	void Texture::set_wrap_r(TextureWrapType value)
	{
		wrap_r = value;
		wrap_changed = true;
	}

	void Texture::use_single_level()
	{
		// With a limit of 0, set_image uploads the base level alone, even from an image with its
		// own chain, and generates nothing.
		mipmap_count = 0;
		mipmap_filter = TextureMipmapType::none;
		filter_changed = true;
	}

	void Texture::read_formats(XmlReader &reader)
	{
		std::wistringstream names(reader.read_value<std::wstring>(L"formats"));
		// Names are collected in a local list, so an error leaves the current formats untouched.
		Formats read;
		std::wstring name;
		while (names >> name)
		{
			read.push_back(reader.get_enum_value<TextureFormatType>(L"formats", name));
		}
		if (read.empty())
		{
			throw io_error(format_message(L"Texture '%1%' names no format in 'formats' at line %2% "
										  L"colum %3%.",
							   get_name(), reader.get_line(), reader.get_column()));
		}
		formats = read;
	}

	void Texture::read_filters(XmlReader &reader)
	{
		mag_filter = read_enum_value<TextureFilterType>(reader, L"mag_filter");
		min_filter = read_enum_value<TextureFilterType>(reader, L"min_filter");
		filter_changed = true;
	}

	void Texture::read_anisotropic_filter(XmlReader &reader)
	{
		anisotropic_filter = reader.read_value<float>(L"anisotropic_filter");
		filter_changed = true;
	}

	void Texture::read_wraps(XmlReader &reader)
	{
		// The target must already be set, since it decides how many elements are consumed. Wraps
		// beyond its dimensions keep their values.
		const std::uint32_t dimensions = get_wrap_dimensions(target);
		wrap_s = read_enum_value<TextureWrapType>(reader, L"wrap_s");
		if (dimensions >= 2)
		{
			wrap_t = read_enum_value<TextureWrapType>(reader, L"wrap_t");
		}
		if (dimensions >= 3)
		{
			wrap_r = read_enum_value<TextureWrapType>(reader, L"wrap_r");
		}
		wrap_changed = true;
	}

	void Texture::write_formats(XmlWriter &writer) const
	{
		std::wstring names;
		for (const TextureFormatType format : formats)
		{
			// The separator goes only between names, giving the list that read_formats splits at
			// whitespace.
			if (!names.empty())
			{
				names += L' ';
			}
			names += TextureFormatUtil::get_str(format);
		}
		writer.write_element(L"formats", names);
	}

	void Texture::write_filters(XmlWriter &writer) const
	{
		writer.write_value(L"mag_filter", mag_filter);
		writer.write_value(L"min_filter", min_filter);
	}

	void Texture::write_wraps(XmlWriter &writer) const
	{
		// Uses the same dimension rule as read_wraps, so what is written for a target is what
		// reading expects.
		const std::uint32_t dimensions = get_wrap_dimensions(target);
		writer.write_value(L"wrap_s", wrap_s);
		if (dimensions >= 2)
		{
			writer.write_value(L"wrap_t", wrap_t);
		}
		if (dimensions >= 3)
		{
			writer.write_value(L"wrap_r", wrap_r);
		}
	}
}
