/*
 * Holds the material values of fixed-function lighting, hands them to OpenGL and stores them as
 * XML. apply changes the current OpenGL state, so it has to run before the geometry it is meant
 * for is drawn. load_xml reads the values in the order in which save_xml writes them.
 */
#include "loamwick/image/material_surface.hpp"

#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/blend_state.hpp"

namespace loamwick
{
	void MaterialSurface::apply() const
	{
		glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission.data());
		glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient.data());
		glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse.data());
		glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular.data());
		glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
	}

	void MaterialSurface::set_specular(const Vec4 &value)
	{
		specular = value;
		// A second copy that has to follow each change of specular; load_xml goes through this
		// setter so that both agree, and only the four-component value is saved.
		specular_color = value.xyz();
	}

	void MaterialSurface::load_xml(XmlReader &reader)
	{
		reader.read_element_start(L"surface");
		emission = reader.read_values(L"emission");
		ambient = reader.read_values(L"ambient");
		diffuse = reader.read_values(L"diffuse");
		set_specular(reader.read_values(L"specular"));
		shininess = reader.read_value<float>(L"shininess");
		reader.read_element_end();
	}

	void MaterialSurface::save_xml(XmlWriter &writer) const
	{
		writer.start_element(L"surface");
		writer.write_element(L"emission", format_values(emission));
		writer.write_element(L"ambient", format_values(ambient));
		writer.write_element(L"diffuse", format_values(diffuse));
		writer.write_element(L"specular", format_values(specular));
		writer.write_value(L"shininess", shininess);
		writer.end_element();
	}
}
