#pragma once

#include "loamwick/image/blend_state.hpp"
#include "loamwick/image/material_surface.hpp"
#include "loamwick/resource/resource.hpp"
#include "loamwick/shader/render_pass_type.hpp"

#include <memory>
#include <string>

namespace loamwick
{
	class LightBuffer;

	/// How the triangles of one sub-mesh are drawn in each render pass.
	class Material : public Resource
	{
	public:
		/// A material of this name with a default surface and blend state, casting shadows and
		/// reflected.
		Material(const std::wstring &name, ResourceContext *owner) : Resource(name, owner) {}

		/// The per-object light buffer that drives this material; `material` is the pointer the
		/// buffer holds (this material, or a compound that forwards here).
		virtual std::shared_ptr<LightBuffer> create_light_buffer(
			const std::shared_ptr<Material> &material) = 0;
		/// Sets the material up for drawing in the pass, loading it first if needed.
		virtual void use_pass(RenderPassType pass) = 0;
		/// Undoes what `use_pass` did.
		virtual void unuse() = 0;

		/// The colours the fixed-function lighting sees.
		const MaterialSurface &get_surface() const { return surface; }
		/// The blend state read from and written to XML.
		const BlendState &get_blend() const { return blend; }
		/// Whether the material's objects are drawn into the shadow view.
		bool is_shadow_caster() const { return shadow_caster; }
		/// Whether the material's objects are drawn into the reflection.
		bool is_reflection() const { return reflection; }

		/// Replaces the surface colours.
		void set_surface(const MaterialSurface &value) { surface = value; }
		/// Replaces the blend state.
		void set_blend(const BlendState &value) { blend = value; }
		/// Sets whether the material's objects cast shadows.
		void set_shadow_caster(bool value) { shadow_caster = value; }
		/// Sets whether the material's objects are drawn into the reflection.
		void set_reflection(bool value) { reflection = value; }

	private:
		MaterialSurface surface;
		// Read, written and handed on to sub-materials; no drawing step applies it.
		BlendState blend;
		bool shadow_caster = true;
		bool reflection = true;
	};
}
