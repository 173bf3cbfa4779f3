/*
 * Sets up and takes down fixed-function OpenGL state for a material, pass by pass. Derived classes
 * supply the texture calls, while use_pass decides which passes need them. Since unuse also pops a
 * matrix, one push_transform has to come before each unuse.
 */
#include "loamwick/shader/default_material.hpp"

#include "loamwick/core/mat4.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/shader/light_buffer_factory.hpp"

namespace loamwick
{
	std::shared_ptr<LightBuffer> DefaultMaterial::create_light_buffer(
		const std::shared_ptr<Material> &material)
	{
		return LightBufferFactory::get().create_default_light_buffer(material);
	}

	void DefaultMaterial::use_pass(RenderPassType pass)
	{
		// An unknown pass fails before anything is loaded or changed.
		RenderPassTypeUtil::get_data(pass);
		use();
		switch (pass)
		{
		case RenderPassType::selection:
			// An opaque material needs no texture here; a transparent one does, since its visible
			// shape depends on the texture's alpha.
			if (transparent)
			{
				use_texture();
			}
			return;
		case RenderPassType::shadow_caster:
		case RenderPassType::shadow_reciever:
			return;
		case RenderPassType::no_shadow_reciever:
			apply_surface();
			use_texture();
			return;
		}
	}

	void DefaultMaterial::unuse()
	{
		// Disabling a state that is already off has no effect in OpenGL, so this cleanup fits
		// passes that enabled less.
		glDisable(GL_ALPHA_TEST);
		disable_textures();
		glDisable(GL_LIGHTING);
		glPopMatrix();
	}

	void DefaultMaterial::apply_surface() const
	{
		get_surface().apply();
	}

	void DefaultMaterial::push_transform(ObjectTransform transform)
	{
		const Mat4 matrix = Mat4::from_rows3x4(transform.data());
		glPushMatrix();
		// The matrix is row-major, whereas plain glMultMatrixf would read it as column-major.
		gl::glMultTransposeMatrixf(matrix.data());
	}

	void DefaultMaterial::use_alpha_test() const
	{
		if (transparent)
		{
			glEnable(GL_ALPHA_TEST);
			glAlphaFunc(GL_GREATER, 0.06f);
		}
	}

	void DefaultMaterial::read_flags(XmlReader &reader)
	{
		transparent = reader.read_value<bool>(L"transparent");
		lightning = reader.read_value<bool>(L"lightning");
	}

	void DefaultMaterial::write_flags(XmlWriter &writer) const
	{
		writer.write_value(L"transparent", transparent);
		writer.write_value(L"lightning", lightning);
	}
}
