/*
 * Renders into textures through a frame buffer object that is built from names and a size. The
 * setters and the XML reader only record names and dimensions; do_load then creates the object,
 * looks the textures up by name, attaches them and checks the result. do_use binds the object and
 * sets the viewport. Unloading and a failed load share release, which drops the targets but keeps
 * the names, so the next load can build everything again.
 */
#include "loamwick/scene/frame_buffer.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/render_texture.hpp"
#include "loamwick/image/texture_manager.hpp"
#include "loamwick/resource/resource_context.hpp"
#include "loamwick/scene/render_buffer.hpp"

namespace loamwick
{
	namespace
	{
		/// Moves the reader, which stands inside an element or on its end, to that end.
		void finish_element(XmlReader &reader)
		{
			// Counts the nested elements still open. Empty elements have no end node and are not
			// counted, so in an element holding <a><b/></a> the depth goes to 1, back to 0, and
			// the next end is the one wanted.
			int depth = 0;
			while (true)
			{
				if (reader.is_element_end())
				{
					if (depth == 0)
					{
						return;
					}
					--depth;
				}
				else if (reader.is_element() && !reader.is_empty_element())
				{
					++depth;
				}
				if (!reader.read())
				{
					// Past the end of the document: let the reader report what it found.
					reader.read_element_end();
				}
			}
		}

		void unload_texture(FrameBuffer::TextureSlot &slot)
		{
			// The texture is null if the slot is unused or loading failed before reaching it, so
			// release can run on a half-built buffer. The name stays for the next load.
			if (slot.texture)
			{
				slot.texture->unload();
				slot.texture.reset();
			}
		}
	}

	FrameBuffer::FrameBuffer(const std::wstring &name, ResourceContext *owner)
		: Resource(name, owner)
	{
	}

	FrameBuffer::FrameBuffer(XmlReader &reader, ResourceContext *owner) : Resource(L"", owner)
	{
		load_xml(reader);
	}

	FrameBuffer::~FrameBuffer()
	{
		unload();
	}

	void FrameBuffer::set_width(std::uint32_t value)
	{
		width = value;
		unload();
	}

	void FrameBuffer::set_height(std::uint32_t value)
	{
		height = value;
		unload();
	}

	void FrameBuffer::set_depth_texture_name(const std::wstring &name)
	{
		depth_texture.name = name;
		unload();
	}

	void FrameBuffer::set_color_texture_name(std::size_t slot, const std::wstring &name)
	{
		// Valid slots are 0 to 3; a slot of 4 throws before any name changes.
		if (slot >= color_slot_count)
		{
			throw invalid_parameter(format_message(
				L"Frame buffer '%1%' has no colour slot %2%, only %3%.", get_name(), slot,
				color_slot_count));
		}
		color_textures[slot].name = name;
	}

	void FrameBuffer::check_status()
	{
		// GL reports on whichever frame buffer is bound, so the caller must bind the one it means
		// first.
		const GLenum status = gl::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
		if (status != GL_FRAMEBUFFER_COMPLETE_EXT)
		{
			throw invalid_parameter(format_message(L"Framebuffer status error %1%.", status));
		}
	}

	std::shared_ptr<RenderTexture> FrameBuffer::get_render_texture(const std::wstring &name) const
	{
		if (get_owner() == nullptr)
		{
			throw internal_error(format_message(
				L"Can`t find texture '%1%', because frame buffer '%2%' has no resources.", name,
				get_name()));
		}
		// The cast gives null for a texture of another kind, which is reported here rather than
		// failing later when it is attached.
		auto texture = std::dynamic_pointer_cast<RenderTexture>(
			get_owner()->get_texture_manager()->get_texture(name));
		if (!texture)
		{
			throw invalid_parameter(
				format_message(L"Texture '%1%' is not a a render texture.", name));
		}
		return texture;
	}

	void FrameBuffer::do_load()
	{
		if (!has_extension(OpenglExtensionType::ext_framebuffer_object))
		{
			throw internal_error(
				format_message(L"Can`t use render buffer, because '%1%' extension is missing.",
					OpenglExtensionType::ext_framebuffer_object));
		}
		gl::glGenFramebuffersEXT(1, &frame_buffer_id);
		// The attach calls and the completeness check act on the bound object, so binding comes
		// first. After a successful load it stays bound.
		gl::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, frame_buffer_id);
		try
		{
			attach_targets();
			check_status();
		}
		catch (...)
		{
			// A buffer that never became loaded is not unloaded: give back what was made here.
			release();
			throw;
		}
	}

	void FrameBuffer::attach_targets()
	{
		if (!depth_texture.name.empty())
		{
			depth_texture.texture = get_render_texture(depth_texture.name);
			depth_texture.texture->attach_2d(GL_DEPTH_ATTACHMENT_EXT, width, height);
		}
		else if (has_extension(OpenglExtensionType::ext_packed_depth_stencil))
		{
			// One packed buffer serves both attachment points, 24 bits for depth and 8 for
			// stencil. Without the extension the fallback below has depth only, so stencil tests
			// have nothing to work on.
			render_buffer = std::make_shared<RenderBuffer>(width, height, 0, GL_DEPTH24_STENCIL8_EXT);
			render_buffer->attach(GL_DEPTH_ATTACHMENT_EXT);
			render_buffer->attach(GL_STENCIL_ATTACHMENT_EXT);
		}
		else
		{
			render_buffer = std::make_shared<RenderBuffer>(width, height, 0, GL_DEPTH_COMPONENT24);
			render_buffer->attach(GL_DEPTH_ATTACHMENT_EXT);
		}
		GLenum attachment = GL_COLOR_ATTACHMENT0_EXT;
		for (auto &slot : color_textures)
		{
			if (slot.name.empty())
			{
				continue;
			}
			slot.texture = get_render_texture(slot.name);
			// The number advances only for named slots: names in slots 0 and 2 become colour
			// attachments 0 and 1. If it never advances, there is no colour target, which the
			// check below relies on.
			slot.texture->attach_2d(attachment++, width, height);
		}
		if (attachment == GL_COLOR_ATTACHMENT0_EXT)
		{
			// Depth only, as for a shadow map: GL_EXT_framebuffer_object counts a frame buffer
			// that draws or reads a colour buffer it does not have as incomplete.
			glDrawBuffer(GL_NONE);
			glReadBuffer(GL_NONE);
		}
	}

	void FrameBuffer::release()
	{
		render_buffer.reset();
		unload_texture(depth_texture);
		for (auto &slot : color_textures)
		{
			unload_texture(slot);
		}
		// Returns drawing to the window before the object is deleted.
		gl::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
		gl::glDeleteFramebuffersEXT(1, &frame_buffer_id);
		// An id of 0 is what get_frame_buffer_id reports while unloaded.
		frame_buffer_id = 0;
	}

	void FrameBuffer::do_unload()
	{
		release();
	}

	void FrameBuffer::do_use()
	{
		gl::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, frame_buffer_id);
		// GL does not adjust the viewport on binding, so without this the previous target's size
		// would still apply.
		glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
	}

	void FrameBuffer::do_save_to_xml(XmlWriter &writer) const
	{
		writer.write_element(L"name", get_name());
		writer.write_value(L"width", width);
		writer.write_value(L"height", height);
		// Written even without a depth texture, because read_depth_texture expects the element to
		// be there.
		writer.start_element(L"depth_texture");
		if (!depth_texture.name.empty())
		{
			writer.write_element(L"texture", depth_texture.name);
		}
		writer.end_element();
		writer.start_element(L"color_textures");
		for (const auto &slot : color_textures)
		{
			// Unnamed slots are left out, so names in slots 0 and 2 come back in 0 and 1. The
			// attachment numbers stay the same, since attach_targets skips gaps too.
			if (!slot.name.empty())
			{
				writer.write_element(L"texture", slot.name);
			}
		}
		writer.end_element();
	}

	void FrameBuffer::do_load_from_xml(XmlReader &reader)
	{
		// The elements are read in the order do_save_to_xml writes them; the two must change
		// together.
		set_name(reader.read_value<std::wstring>(L"name"));
		set_width(reader.read_value<std::uint32_t>(L"width"));
		set_height(reader.read_value<std::uint32_t>(L"height"));
		read_depth_texture(reader);
		read_color_textures(reader);
	}

	void FrameBuffer::read_depth_texture(XmlReader &reader)
	{
		reader.read_element_start(L"depth_texture");
		if (reader.is_empty_element())
		{
			depth_texture.name.clear();
			return;
		}
		reader.read();
		// No child element follows, only the end or other content such as text. That counts as no
		// depth texture, and the reader is moved on to the closing node so the next element can be
		// read.
		if (!reader.is_element())
		{
			depth_texture.name.clear();
			finish_element(reader);
			return;
		}
		if (reader.get_name() != L"texture")
		{
			throw io_error(format_message(L"Expected node '%1%', but found node '%2%'.",
							   std::wstring(L"texture"), reader.get_name()));
		}
		set_depth_texture_name(reader.read_element_text());
		reader.read_element_end();
	}

	void FrameBuffer::read_color_textures(XmlReader &reader)
	{
		// Cleared first, so a list with fewer names than before leaves no old ones in the later
		// slots.
		for (auto &slot : color_textures)
		{
			slot.name.clear();
		}
		reader.read_element_start(L"color_textures");
		if (reader.is_empty_element())
		{
			return;
		}
		// Names beyond the fourth are read and checked like the others, then dropped.
		std::size_t count = 0;
		while (true)
		{
			reader.read();
			if (reader.is_element_end())
			{
				return;
			}
			reader.check_node_name(L"texture");
			const std::wstring name = reader.read_element_text();
			if (count < color_slot_count)
			{
				color_textures[count].name = name;
			}
			++count;
		}
	}
}
