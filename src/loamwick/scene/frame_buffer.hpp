#pragma once

#include "loamwick/gl/opengl.hpp"
#include "loamwick/resource/resource.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace loamwick
{
	class RenderBuffer;
	class RenderTexture;

	/// A frame buffer object of GL_EXT_framebuffer_object with up to four render textures as
	/// colour targets and a render texture or an internal render buffer as depth target, all of
	/// one size. Loading attaches everything and checks completeness; using it binds it and sets
	/// the viewport to its size. Binding frame buffer 0 draws into the window again.
	class FrameBuffer : public Resource
	{
	public:
		/// Colour targets at most.
		static constexpr std::size_t color_slot_count = 4;

		/// A render texture by name, held while the frame buffer is loaded.
		struct TextureSlot
		{
			/// The render texture's name in the texture manager; empty for none.
			std::wstring name;
			/// The texture while the frame buffer is loaded.
			std::shared_ptr<RenderTexture> texture;
		};

		/// An empty frame buffer of this name.
		FrameBuffer(const std::wstring &name, ResourceContext *owner);
		/// Reads the "framebuffer" element.
		FrameBuffer(XmlReader &reader, ResourceContext *owner);
		~FrameBuffer() override;

		std::wstring get_type_name() const override { return L"framebuffer"; }
		std::uint32_t get_memory_size() const override { return 0; }

		/// invalid_parameter "Framebuffer status error %1%." unless the bound frame buffer
		/// object is complete.
		static void check_status();

		/// The frame buffer object; 0 while unloaded.
		GLuint get_frame_buffer_id() const { return frame_buffer_id; }
		/// The width of every target.
		std::uint32_t get_width() const { return width; }
		/// The height of every target.
		std::uint32_t get_height() const { return height; }
		/// The colour targets in attachment order.
		const std::array<TextureSlot, color_slot_count> &get_color_textures() const
		{
			return color_textures;
		}
		/// The depth target when it is a render texture.
		const TextureSlot &get_depth_texture() const { return depth_texture; }
		/// The depth target when it is a render buffer.
		const std::shared_ptr<RenderBuffer> &get_render_buffer() const { return render_buffer; }

		/// The size and the depth target change what loading builds, so they unload.
		void set_width(std::uint32_t value);
		/// Sets the height of every target; unloads.
		void set_height(std::uint32_t value);
		/// Names the render texture that takes the depth; unloads.
		void set_depth_texture_name(const std::wstring &name);
		/// Takes effect at the next load; empty slots leave no gap in the attachment numbers.
		void set_color_texture_name(std::size_t slot, const std::wstring &name);

	protected:
		void do_load() override;
		void do_unload() override;
		void do_use() override;
		void do_save_to_xml(XmlWriter &writer) const override;
		void do_load_from_xml(XmlReader &reader) override;

	private:
		std::shared_ptr<RenderTexture> get_render_texture(const std::wstring &name) const;
		void attach_targets();
		/// Releases every target and deletes the frame buffer object.
		void release();
		void read_depth_texture(XmlReader &reader);
		void read_color_textures(XmlReader &reader);

		GLuint frame_buffer_id = 0;
		std::uint32_t width = 0;
		std::uint32_t height = 0;
		std::array<TextureSlot, color_slot_count> color_textures;
		TextureSlot depth_texture;
		std::shared_ptr<RenderBuffer> render_buffer;
	};
}
