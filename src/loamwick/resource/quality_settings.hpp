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
		MaterialQualityType get_material_quality() const { return material_quality; }
		bool get_use_shaders() const { return use_shaders; }
		bool get_use_reflections() const { return use_reflections; }
		bool get_use_shadows() const { return use_shadows; }
		/// Switched on in the configuration and supported by the driver.
		bool is_extension_allowed(OpenglExtensionType extension) const
		{
			return allowed_extensions.count(extension) != 0;
		}
		const OpenglExtensionSet &get_allowed_extensions() const { return allowed_extensions; }

		void set_material_quality(MaterialQualityType value) { material_quality = value; }
		void set_use_shaders(bool value) { use_shaders = value; }
		void set_use_reflections(bool value) { use_reflections = value; }
		void set_use_shadows(bool value) { use_shadows = value; }
		void set_allowed_extensions(const OpenglExtensionSet &value) { allowed_extensions = value; }

	private:
		OpenglExtensionSet allowed_extensions;
		MaterialQualityType material_quality = MaterialQualityType::low;
		bool use_shaders = false;
		bool use_reflections = false;
		bool use_shadows = false;
	};
}
