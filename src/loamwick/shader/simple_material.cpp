/*
 * Holds a texture by name, fetches it from the owner on load and applies it during drawing through
 * fixed-function texturing. The texture pointer is set just between do_load and do_unload.
 */
#include "loamwick/shader/simple_material.hpp"

#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/texture.hpp"
#include "loamwick/shader/material_textures.hpp"

namespace loamwick
{
	SimpleMaterial::SimpleMaterial(const std::wstring &name, ResourceContext *owner)
		: DefaultMaterial(name, owner)
	{
	}

	SimpleMaterial::~SimpleMaterial()
	{
		unload();
	}

	void SimpleMaterial::set_texture_name(const std::wstring &value)
	{
		// Drops the texture fetched under the old name.
		unload();
		texture_name = value;
	}

	void SimpleMaterial::do_load()
	{
		texture = get_owner_texture(get_owner(), texture_name, get_name());
	}

	void SimpleMaterial::do_unload()
	{
		texture.reset();
	}

	void SimpleMaterial::use_texture()
	{
		use_alpha_test();
		// Dereferences the texture, so the material must be loaded by now.
		enable_texture(0, *texture);
		// Modulate multiplies the texel by the incoming colour: 0.5 times 0.5 gives 0.25.
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
		texture->use();
	}

	void SimpleMaterial::disable_textures()
	{
		// Null while unloaded; there is then nothing to switch off.
		if (texture)
		{
			disable_texture(0, *texture);
		}
	}

	void SimpleMaterial::do_load_from_xml(XmlReader &reader)
	{
		texture_name = reader.read_value<std::wstring>(L"texture_name");
		read_flags(reader);
	}

	void SimpleMaterial::do_save_to_xml(XmlWriter &writer) const
	{
		writer.write_element(L"texture_name", texture_name);
		write_flags(writer);
	}
}
