/*
 * Blends two textures by the vertex alpha with fixed-function texture combiners and tints the
 * result with the vertex colour. `do_load` fetches both textures by name, `use_texture` puts them
 * on units 0 and 1 and sets up each unit's combiner, and `disable_textures` switches the units off
 * again. `use_texture` dereferences both textures, so loading has to come first.
 */
#include "loamwick/shader/complex_material.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/gl/opengl_extension.hpp"
#include "loamwick/image/texture.hpp"
#include "loamwick/shader/material_textures.hpp"

namespace loamwick
{
	namespace
	{
		// The combiner setup of one texture unit. Alpha needs a single source because
		// `set_combiner` always passes it through with GL_REPLACE.
		struct Combiner
		{
			GLint rgb_mode;
			GLint rgb_sources[3];
			GLint rgb_operands[3];
			GLint alpha_source;
			GLint alpha_operand;
		};

		// Unit 0 interpolates the two textures by the vertex alpha; unit 1 modulates the result
		// with the vertex colour. Both keep the first texture's alpha.
		constexpr Combiner first_unit{GL_INTERPOLATE,
			{GL_TEXTURE0, GL_TEXTURE1, GL_PRIMARY_COLOR},
			{GL_SRC_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA}, GL_TEXTURE0, GL_SRC_ALPHA};
		// The third source and operand are fillers: GL_MODULATE takes two arguments, so
		// `set_combiner` never sends them.
		constexpr Combiner second_unit{GL_MODULATE, {GL_PREVIOUS, GL_PRIMARY_COLOR, 0},
			{GL_SRC_COLOR, GL_SRC_COLOR, 0}, GL_PREVIOUS, GL_SRC_ALPHA};

		// glTexEnvi acts on the active texture unit, so the unit meant must be active before this
		// is called.
		void set_combiner(const Combiner &combiner)
		{
			constexpr GLenum sources[] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB};
			constexpr GLenum operands[] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
			glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
			glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, combiner.rgb_mode);
			const int arguments = combiner.rgb_mode == GL_INTERPOLATE ? 3 : 2;
			for (int i = 0; i < arguments; ++i)
			{
				glTexEnvi(GL_TEXTURE_ENV, sources[i], combiner.rgb_sources[i]);
				glTexEnvi(GL_TEXTURE_ENV, operands[i], combiner.rgb_operands[i]);
			}
			glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
			glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, combiner.alpha_source);
			glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, combiner.alpha_operand);
			glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
			glTexEnvi(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1);
		}
	}

	ComplexMaterial::ComplexMaterial(const std::wstring &name, ResourceContext *owner)
		: DefaultMaterial(name, owner)
	{
	}

	ComplexMaterial::~ComplexMaterial()
	{
		unload();
	}

	void ComplexMaterial::set_first_texture_name(const std::wstring &value)
	{
		unload();
		first_texture_name = value;
	}

	void ComplexMaterial::set_second_texture_name(const std::wstring &value)
	{
		unload();
		second_texture_name = value;
	}

	void ComplexMaterial::do_load()
	{
		const int units = get_max_texture_units();
		if (units < 2)
		{
			throw internal_error(format_message(L"Can`t use complex material, because only '%1%' "
												L"texturing units are supported.",
									 units));
		}
		// Both lookups go into locals first, so if the second one throws, neither member has
		// changed.
		auto first = get_owner_texture(get_owner(), first_texture_name, get_name());
		auto second = get_owner_texture(get_owner(), second_texture_name, get_name());
		first_texture = std::move(first);
		second_texture = std::move(second);
	}

	void ComplexMaterial::do_unload()
	{
		first_texture.reset();
		second_texture.reset();
	}

	void ComplexMaterial::use_texture()
	{
		// Unit 0 reads GL_TEXTURE1, the texture of another unit, which is what this extension
		// allows. The test comes before any state is touched.
		if (!has_extension(OpenglExtensionType::arb_texture_env_crossbar))
		{
			throw internal_error(format_message(L"Can`t use complex material, because '%1%' "
												L"extension is missing.",
									 OpenglExtensionType::arb_texture_env_crossbar));
		}
		use_alpha_test();
		enable_texture(0, *first_texture);
		first_texture->use();
		// The third argument is one minus the vertex alpha and weights the first texture: at alpha
		// 0.25 the result is 0.75 of the first and 0.25 of the second.
		set_combiner(first_unit);
		enable_texture(1, *second_texture);
		second_texture->use();
		set_combiner(second_unit);
	}

	void ComplexMaterial::disable_textures()
	{
		// Either pointer may be empty, as it is after `do_unload`, so each unit is switched off
		// only if it has a texture.
		if (second_texture)
		{
			disable_texture(1, *second_texture);
		}
		if (first_texture)
		{
			disable_texture(0, *first_texture);
		}
	}

	// Reads in the order in which `do_save_to_xml` writes: first name, second name, then the
	// flags.
	void ComplexMaterial::do_load_from_xml(XmlReader &reader)
	{
		first_texture_name = reader.read_value<std::wstring>(L"first_texture_name");
		second_texture_name = reader.read_value<std::wstring>(L"second_texture_name");
		read_flags(reader);
	}

	void ComplexMaterial::do_save_to_xml(XmlWriter &writer) const
	{
		writer.write_element(L"first_texture_name", first_texture_name);
		writer.write_element(L"second_texture_name", second_texture_name);
		write_flags(writer);
	}
}
