#pragma once

#include "loamwick/shader/material.hpp"
#include "loamwick/shader/object_transform.hpp"

namespace loamwick
{
	/// A fixed-function material: surface colours, textures and an optional alpha test.
	class DefaultMaterial : public Material
	{
	public:
		using Material::Material;

		std::uint32_t get_memory_size() const override { return 0; }

		std::shared_ptr<LightBuffer> create_light_buffer(
			const std::shared_ptr<Material> &material) override;
		void use_pass(RenderPassType pass) override;
		/// Disables the alpha test, the textures and the lighting, and pops the transform.
		void unuse() override;

		/// The surface colours for both faces.
		void apply_surface() const;
		/// Pushes the model-view matrix and multiplies the object's transform onto it; `unuse`
		/// pops it.
		static void push_transform(ObjectTransform transform);

		/// An alpha-tested texture.
		bool is_transparent() const { return transparent; }
		/// Fixed-function lighting in the lit passes.
		bool is_lightning() const { return lightning; }
		/// Sets whether the texture is alpha-tested.
		void set_transparent(bool value) { transparent = value; }
		/// Sets whether fixed-function lighting is on in the lit passes.
		void set_lightning(bool value) { lightning = value; }

	protected:
		void do_use() override {}

		/// Binds the textures for drawing.
		virtual void use_texture() = 0;
		/// Switches off the texture targets `use_texture` enabled.
		virtual void disable_textures() = 0;

		/// When transparent: fragments with alpha up to 0.06 are dropped.
		void use_alpha_test() const;
		/// Reads the flags "transparent" and "lightning".
		void read_flags(XmlReader &reader);
		/// Writes the flags "transparent" and "lightning".
		void write_flags(XmlWriter &writer) const;

	private:
		bool transparent = false;
		bool lightning = false;
	};
}
