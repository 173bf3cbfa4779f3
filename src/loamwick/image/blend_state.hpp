#pragma once

#include "loamwick/core/vec4.hpp"
#include "loamwick/image/blend_mode_type.hpp"

namespace loamwick
{
	class XmlReader;
	class XmlWriter;

	/// How a material's fragments are combined with the frame buffer: the blend equations, the
	/// blend factors and the constant blend colour. A plain value; the defaults mean no blending.
	class BlendState
	{
	public:
		/// False exactly for the default equations and factors, whatever the colour.
		bool is_enabled() const;
		/// Whether a factor uses the constant blend colour.
		bool uses_constant_color() const;
		/// Whether alpha has factors of its own.
		bool has_separate_functions() const;
		/// Whether alpha has an equation of its own.
		bool has_separate_modes() const;

		/// Sets the OpenGL blend state.
		void apply() const;

		/// The "blend" element, from its start to its end.
		void load_xml(XmlReader &reader);
		/// Writes the "blend" element.
		void save_xml(XmlWriter &writer) const;

		/// The equation for the colour channels.
		BlendModeType get_color_mode() const { return color_mode; }
		/// The equation for alpha.
		BlendModeType get_alpha_mode() const { return alpha_mode; }
		/// The source factor for the colour channels.
		BlendFunctionType get_source_color_function() const { return source_color_function; }
		/// The destination factor for the colour channels.
		BlendFunctionType get_dest_color_function() const { return dest_color_function; }
		/// The source factor for alpha.
		BlendFunctionType get_source_alpha_function() const { return source_alpha_function; }
		/// The destination factor for alpha.
		BlendFunctionType get_dest_alpha_function() const { return dest_alpha_function; }
		/// The constant blend colour.
		const Vec4 &get_color() const { return color; }

		/// Sets the equation for the colour channels.
		void set_color_mode(BlendModeType value) { color_mode = value; }
		/// Sets the equation for alpha.
		void set_alpha_mode(BlendModeType value) { alpha_mode = value; }
		/// Sets the source factor for the colour channels.
		void set_source_color_function(BlendFunctionType value) { source_color_function = value; }
		/// Sets the destination factor for the colour channels.
		void set_dest_color_function(BlendFunctionType value) { dest_color_function = value; }
		/// Sets the source factor for alpha.
		void set_source_alpha_function(BlendFunctionType value) { source_alpha_function = value; }
		/// Sets the destination factor for alpha.
		void set_dest_alpha_function(BlendFunctionType value) { dest_alpha_function = value; }
		/// Sets the constant blend colour.
		void set_color(const Vec4 &value) { color = value; }

		/// Whether every equation, factor and the colour are equal.
		bool operator==(const BlendState &other) const = default;

	private:
		BlendModeType color_mode = BlendModeType::add;
		BlendModeType alpha_mode = BlendModeType::add;
		BlendFunctionType source_color_function = BlendFunctionType::one;
		BlendFunctionType dest_color_function = BlendFunctionType::zero;
		BlendFunctionType source_alpha_function = BlendFunctionType::one;
		BlendFunctionType dest_alpha_function = BlendFunctionType::zero;
		Vec4 color;
	};

	/// Four numbers separated by single spaces in the default notation, as read back by
	/// `XmlReader::read_values`.
	std::wstring format_values(const Vec4 &values);
}
