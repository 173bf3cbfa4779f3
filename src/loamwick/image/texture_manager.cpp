/*
 * Creates the textures of a resource context, either from XML elements or by name from code. The
 * element name picks the class, and each new texture receives the manager's owner. load_resource
 * only returns what it built, whereas the two create methods also pass theirs to add_resource.
 */
#include "loamwick/image/texture_manager.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/image/file_texture.hpp"
#include "loamwick/image/render_texture.hpp"

namespace loamwick
{
	namespace
	{
		const std::wstring file_texture_element = L"file-texture";
		const std::wstring render_texture_element = L"render-texture";
	}

	TextureManager::TextureManager(ResourceContext &owner) : ResourceManager(owner)
	{
	}

	ResourceManager::ResourcePtr TextureManager::load_resource(XmlReader &reader)
	{
		const std::wstring name = reader.get_name();
		if (name == file_texture_element)
		{
			return std::make_shared<FileTexture>(reader, &get_owner());
		}
		if (name == render_texture_element)
		{
			return std::make_shared<RenderTexture>(reader, &get_owner());
		}
		// Reached only for a name that is_resource_element rejects, so a further texture element
		// has to be added to both methods.
		throw internal_error(format_message(L"Unkown resource '%1%'.", name));
	}

	bool TextureManager::is_resource_element(const std::wstring &name) const
	{
		return name == file_texture_element || name == render_texture_element;
	}

	std::shared_ptr<Texture> TextureManager::get_texture(const std::wstring &name) const
	{
		// The cast is not checked at run time; it relies on every resource stored here being a
		// Texture.
		return std::static_pointer_cast<Texture>(get_resource(name));
	}

	std::shared_ptr<FileTexture> TextureManager::create_file_texture(const std::wstring &name)
	{
		auto texture = std::make_shared<FileTexture>(name, &get_owner());
		add_resource(texture);
		return texture;
	}

	std::shared_ptr<RenderTexture> TextureManager::create_render_texture(const std::wstring &name)
	{
		auto texture = std::make_shared<RenderTexture>(name, &get_owner());
		add_resource(texture);
		return texture;
	}
}
