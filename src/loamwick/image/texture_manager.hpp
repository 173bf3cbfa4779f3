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
		explicit TextureManager(ResourceContext &owner);

		std::wstring get_list_name() const override { return L"textures"; }
		ResourcePtr load_resource(XmlReader &reader) override;
		bool is_resource_element(const std::wstring &name) const override;

		std::shared_ptr<Texture> get_texture(const std::wstring &name) const;
		std::shared_ptr<FileTexture> create_file_texture(const std::wstring &name);
		std::shared_ptr<RenderTexture> create_render_texture(const std::wstring &name);
	};
}
