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
		bool uses_constant_color() const;
		bool has_separate_functions() const;
		bool has_separate_modes() const;

		/// Sets the OpenGL blend state.
		void apply() const;

		/// The "blend" element, from its start to its end.
		void load_xml(XmlReader &reader);
		void save_xml(XmlWriter &writer) const;

		BlendModeType get_color_mode() const { return color_mode; }
		BlendModeType get_alpha_mode() const { return alpha_mode; }
		BlendFunctionType get_source_color_function() const { return source_color_function; }
		BlendFunctionType get_dest_color_function() const { return dest_color_function; }
		BlendFunctionType get_source_alpha_function() const { return source_alpha_function; }
		BlendFunctionType get_dest_alpha_function() const { return dest_alpha_function; }
		const Vec4 &get_color() const { return color; }

		void set_color_mode(BlendModeType value) { color_mode = value; }
		void set_alpha_mode(BlendModeType value) { alpha_mode = value; }
		void set_source_color_function(BlendFunctionType value) { source_color_function = value; }
		void set_dest_color_function(BlendFunctionType value) { dest_color_function = value; }
		void set_source_alpha_function(BlendFunctionType value) { source_alpha_function = value; }
		void set_dest_alpha_function(BlendFunctionType value) { dest_alpha_function = value; }
		void set_color(const Vec4 &value) { color = value; }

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
