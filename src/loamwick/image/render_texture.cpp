/*
 * Allocates empty textures and attaches them to the frame buffer object that is bound at the time.
 * Each attach method runs prepare to set size, target and sampling and to bind a texture object,
 * then allocates level 0 with a null data pointer, attaches it and marks the texture as loaded.
 * XML holds only name, formats, filters, anisotropy and wrap modes, because size and target come
 * from the attach call.
 */
#include "loamwick/image/render_texture.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/gl/opengl.hpp"

namespace loamwick
{
	namespace
	{
		struct PixelTransfer
		{
			GLenum format;
			GLenum type;
		};

		// Depth formats only accept depth pixel transfers, even without data to transfer.
		PixelTransfer transfer_for(TextureFormatType format)
		{
			switch (format)
			{
			case TextureFormatType::d16:
			case TextureFormatType::d24:
			case TextureFormatType::d32:
				return {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
			// Packed depth and stencil need the matching packed type: 24 bits of depth and 8 of
			// stencil in one 32-bit element.
			case TextureFormatType::d24s8:
				return {GL_DEPTH_STENCIL_EXT, GL_UNSIGNED_INT_24_8_EXT};
			default:
				return {GL_RGBA, GL_UNSIGNED_BYTE};
			}
		}

		// Extension entry points can be null when the driver does not offer them. Returning the
		// checked pointer lets the caller write the call's arguments right behind it, and the
		// error names both texture and function.
		template <typename Function>
		Function require(Function function, const wchar_t *name, const std::wstring &texture)
		{
			if (function == nullptr)
			{
				throw opengl_error(format_message(L"Can`t attach render texture '%1%', because '%2%' "
												  L"is missing.",
									   texture, std::wstring(name)));
			}
			return function;
		}
	}

	RenderTexture::RenderTexture(const std::wstring &name, ResourceContext *owner)
		: Texture(name, owner)
	{
		set_reloadable(false);
	}

	RenderTexture::RenderTexture(XmlReader &reader, ResourceContext *owner) : Texture(L"", owner)
	{
		set_reloadable(false);
		load_xml(reader);
	}

	RenderTexture::~RenderTexture()
	{
		unload();
	}

	// Leaves the texture object bound, because the glTexImage calls of the attach methods act on
	// the bound texture. The callers pass 0 for dimensions the target lacks and allocate level 0
	// only, hence the single level.
	void RenderTexture::prepare(TextureTargetType new_target, std::uint32_t width,
		std::uint32_t height, std::uint32_t depth)
	{
		set_size(width, height, depth);
		set_target(new_target);
		use_single_level();
		create_texture_object();
		glBindTexture(static_cast<GLenum>(new_target), get_texture_object());
		set_texture_wrap();
		update_filter();
	}

	void RenderTexture::attach_1d(std::uint32_t attachment, std::uint32_t width)
	{
		prepare(TextureTargetType::texture_1d, width, 0, 0);
		const PixelTransfer transfer = transfer_for(get_format());
		glTexImage1D(GL_TEXTURE_1D, 0, static_cast<GLint>(get_format()), static_cast<GLsizei>(width),
			0, transfer.format, transfer.type, nullptr);
		require(gl::glFramebufferTexture1DEXT, L"glFramebufferTexture1DEXT", get_name())(
			GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_1D, get_texture_object(), 0);
		// Comes last: when require throws for a missing entry point, this mark is not set.
		set_loaded(true);
	}

	void RenderTexture::attach_2d(std::uint32_t attachment, std::uint32_t width, std::uint32_t height)
	{
		prepare(TextureTargetType::texture_2d, width, height, 0);
		const PixelTransfer transfer = transfer_for(get_format());
		glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(get_format()), static_cast<GLsizei>(width),
			static_cast<GLsizei>(height), 0, transfer.format, transfer.type, nullptr);
		require(gl::glFramebufferTexture2DEXT, L"glFramebufferTexture2DEXT", get_name())(
			GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_2D, get_texture_object(), 0);
		set_loaded(true);
	}

	// The slice counts from 0 and has to be below depth; only that layer is attached. glTexImage3D
	// is a function pointer like the extension calls, so it goes through require as well.
	void RenderTexture::attach_3d(std::uint32_t attachment, std::uint32_t width, std::uint32_t height,
		std::uint32_t depth, std::uint32_t slice)
	{
		prepare(TextureTargetType::texture_3d, width, height, depth);
		const PixelTransfer transfer = transfer_for(get_format());
		require(gl::glTexImage3D, L"glTexImage3D", get_name())(GL_TEXTURE_3D, 0,
			static_cast<GLint>(get_format()), static_cast<GLsizei>(width), static_cast<GLsizei>(height),
			static_cast<GLsizei>(depth), 0, transfer.format, transfer.type, nullptr);
		require(gl::glFramebufferTexture3DEXT, L"glFramebufferTexture3DEXT", get_name())(
			GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_3D, get_texture_object(), 0,
			static_cast<GLint>(slice));
		set_loaded(true);
	}

	void RenderTexture::do_load_from_xml(XmlReader &reader)
	{
		set_name(reader.read_value<std::wstring>(L"name"));
		read_formats(reader);
		read_filters(reader);
		read_anisotropic_filter(reader);
		read_wraps(reader);
	}

	void RenderTexture::do_save_to_xml(XmlWriter &writer) const
	{
		writer.write_element(L"name", get_name());
		write_formats(writer);
		write_filters(writer);
		writer.write_value(L"anisotropic_filter", get_anisotropic_filter());
		write_wraps(writer);
	}
}
