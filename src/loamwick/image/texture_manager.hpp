#pragma once

#include "loamwick/resource/resource_manager.hpp"

#include <memory>
#include <string>

namespace loamwick
{
	class FileTexture;
	class RenderTexture;
	class Texture;

	/// The textures of a resource context: "file-texture" and "render-texture" elements of the
	/// "textures" list.
	class TextureManager : public ResourceManager
	{
	public:
		/// A manager without textures for the context.
		explicit TextureManager(ResourceContext &owner);

		std::wstring get_list_name() const override { return L"textures"; }
		ResourcePtr load_resource(XmlReader &reader) override;
		bool is_resource_element(const std::wstring &name) const override;

		/// The texture of the name; an unknown name fails with item_not_found.
		std::shared_ptr<Texture> get_texture(const std::wstring &name) const;
		/// A new file texture of the name, stored unless the name is taken (see `add_resource`).
		std::shared_ptr<FileTexture> create_file_texture(const std::wstring &name);
		/// A new render texture of the name, stored unless the name is taken (see `add_resource`).
		std::shared_ptr<RenderTexture> create_render_texture(const std::wstring &name);
	};
}
