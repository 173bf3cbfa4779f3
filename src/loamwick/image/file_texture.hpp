#pragma once

#include "loamwick/image/texture.hpp"

namespace loamwick
{
	/// A texture filled from an image file of the file system.
	class FileTexture : public Texture
	{
	public:
		/// A texture of this name whose file is not named yet.
		FileTexture(const std::wstring &name, ResourceContext *owner);
		/// Reads the "file-texture" element.
		FileTexture(XmlReader &reader, ResourceContext *owner);
		~FileTexture() override;

		std::wstring get_type_name() const override { return L"file-texture"; }

		/// The image file the texture loads, through the owner's file system.
		const std::wstring &get_file_name() const { return file_name; }
		/// Changes the contents: a loaded texture unloads.
		void set_file_name(const std::wstring &value);

	protected:
		/// Creates the texture object and uploads the image; a failure deletes the object again.
		void do_load() override;
		void do_save_to_xml(XmlWriter &writer) const override;
		void do_load_from_xml(XmlReader &reader) override;

	private:
		std::wstring file_name;
	};
}
