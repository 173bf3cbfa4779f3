#pragma once

#include "loamwick/core/material_quality_type.hpp"
#include "loamwick/gl/opengl_extension.hpp"

namespace loamwick
{
	/// What the configuration asked for, reduced to what the driver offers and kept consistent.
	/// Meaningful once the configuration has been read.
	class QualitySettings
	{
	public:
		/// Which member of each compound material is used.
		MaterialQualityType get_material_quality() const { return material_quality; }
		/// Whether materials may use shader programs.
		bool get_use_shaders() const { return use_shaders; }
		/// Whether water shows the reflection frame buffer.
		bool get_use_reflections() const { return use_reflections; }
		/// Whether the shadow frame buffer is drawn into.
		bool get_use_shadows() const { return use_shadows; }
		/// Switched on in the configuration and supported by the driver.
		bool is_extension_allowed(OpenglExtensionType extension) const
		{
			return allowed_extensions.count(extension) != 0;
		}
		/// The extensions "config.xml" switches on.
		const OpenglExtensionSet &get_allowed_extensions() const { return allowed_extensions; }

		/// Sets which member of each compound material is used.
		void set_material_quality(MaterialQualityType value) { material_quality = value; }
		/// Sets whether materials may use shader programs.
		void set_use_shaders(bool value) { use_shaders = value; }
		/// Sets whether water shows the reflection frame buffer.
		void set_use_reflections(bool value) { use_reflections = value; }
		/// Sets whether the shadow frame buffer is drawn into.
		void set_use_shadows(bool value) { use_shadows = value; }
		/// Sets the extensions "config.xml" switches on.
		void set_allowed_extensions(const OpenglExtensionSet &value) { allowed_extensions = value; }

	private:
		OpenglExtensionSet allowed_extensions;
		MaterialQualityType material_quality = MaterialQualityType::low;
		bool use_shaders = false;
		bool use_reflections = false;
		bool use_shadows = false;
	};
}
