#pragma once

#include "loamwick/image/texture.hpp"

namespace loamwick
{
	/// An empty texture that a frame buffer object draws into. Its contents come from drawing, so
	/// it is not reloadable: it gets its texture object only from an attach call.
	class RenderTexture : public Texture
	{
	public:
		/// A render texture of this name, in the default formats.
		RenderTexture(const std::wstring &name, ResourceContext *owner);
		/// Reads the "render-texture" element.
		RenderTexture(XmlReader &reader, ResourceContext *owner);
		~RenderTexture() override;

		std::wstring get_type_name() const override { return L"render-texture"; }

		/// Allocate level 0 of the first format at the size and attach it to the bound frame
		/// buffer object (GL_FRAMEBUFFER_EXT) at the attachment point.
		void attach_1d(std::uint32_t attachment, std::uint32_t width);
		/// The same for a 2D texture of width × height.
		void attach_2d(std::uint32_t attachment, std::uint32_t width, std::uint32_t height);
		/// The same for one slice of a 3D texture of width × height × depth.
		void attach_3d(std::uint32_t attachment, std::uint32_t width, std::uint32_t height,
			std::uint32_t depth, std::uint32_t slice);

	protected:
		void do_load() override {}
		void do_save_to_xml(XmlWriter &writer) const override;
		void do_load_from_xml(XmlReader &reader) override;

	private:
		void prepare(TextureTargetType new_target, std::uint32_t width, std::uint32_t height,
			std::uint32_t depth);
	};
}
