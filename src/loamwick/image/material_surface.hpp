#pragma once

#include "loamwick/core/vec3.hpp"
#include "loamwick/core/vec4.hpp"

namespace loamwick
{
	class XmlReader;
	class XmlWriter;

	/// The colours and shininess the fixed-function lighting sees for a material.
	class MaterialSurface
	{
	public:
		/// Sets the material colours of both faces.
		void apply() const;

		/// The "surface" element, from its start to its end.
		void load_xml(XmlReader &reader);
		/// Writes the "surface" element.
		void save_xml(XmlWriter &writer) const;

		/// The colour the surface gives off by itself.
		const Vec4 &get_emission() const { return emission; }
		/// The colour reflected of ambient light.
		const Vec4 &get_ambient() const { return ambient; }
		/// The colour reflected of diffuse light.
		const Vec4 &get_diffuse() const { return diffuse; }
		/// The colour of highlights.
		const Vec4 &get_specular() const { return specular; }
		/// The first three components of the specular colour.
		const Vec3 &get_specular_color() const { return specular_color; }
		/// The sharpness of highlights, 0 to 128.
		float get_shininess() const { return shininess; }

		/// Sets the colour the surface gives off by itself.
		void set_emission(const Vec4 &value) { emission = value; }
		/// Sets the colour reflected of ambient light.
		void set_ambient(const Vec4 &value) { ambient = value; }
		/// Sets the colour reflected of diffuse light.
		void set_diffuse(const Vec4 &value) { diffuse = value; }
		/// Also sets the specular colour.
		void set_specular(const Vec4 &value);
		/// Sets the sharpness of highlights.
		void set_shininess(float value) { shininess = value; }

		/// Whether every colour and the shininess are equal.
		bool operator==(const MaterialSurface &other) const = default;

	private:
		Vec4 emission;
		Vec4 ambient;
		Vec4 diffuse;
		Vec4 specular;
		Vec3 specular_color;
		float shininess = 0.0f;
	};
}
