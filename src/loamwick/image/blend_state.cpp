/*
 * Turns a blend state into OpenGL calls and into XML. The queries compare the stored equations and
 * factors, and apply uses their answers to pick the simplest calls that express the state. Entry
 * points in the gl namespace are pointers that can be null, so each is tested before its call, and
 * a missing one leads to a coarser setting or none. load_xml and save_xml handle the same elements
 * in the same order.
 */
#include "loamwick/image/blend_state.hpp"

#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/gl/opengl.hpp"
#include "loamwick/image/texture.hpp"

#include <sstream>

namespace loamwick
{
	namespace
	{
		// Relies on the four constant factors having consecutive OpenGL values, 0x8001 to 0x8004:
		// constant_alpha (0x8003) lies inside, source_alpha_saturate (0x0308) outside.
		bool is_constant(BlendFunctionType function)
		{
			const auto value = static_cast<std::uint32_t>(function);
			return value >= GL_CONSTANT_COLOR && value <= GL_ONE_MINUS_CONSTANT_ALPHA;
		}

		GLenum to_gl(BlendFunctionType function)
		{
			return static_cast<GLenum>(function);
		}

		GLenum to_gl(BlendModeType mode)
		{
			return static_cast<GLenum>(mode);
		}

		// A driver without an entry point keeps that part of its state; say so once per entry point.
		bool available(const void *function, const wchar_t *name, bool &warned)
		{
			if (function != nullptr)
			{
				return true;
			}
			if (!warned)
			{
				warned = true;
				log_warning(LogCategoryType::opengl,
					format_message(L"Can`t set the blend state fully, because '%1%' is missing.",
						std::wstring(name)));
			}
			return false;
		}
	}

	// The stream's default precision keeps six significant digits: 0.1234567 is written as
	// 0.123457.
	std::wstring format_values(const Vec4 &values)
	{
		std::wostringstream stream;
		stream << values.x << L' ' << values.y << L' ' << values.z << L' ' << values.w;
		return stream.str();
	}

	bool BlendState::is_enabled() const
	{
		return color_mode != BlendModeType::add || alpha_mode != BlendModeType::add ||
			source_color_function != BlendFunctionType::one ||
			source_alpha_function != BlendFunctionType::one ||
			dest_color_function != BlendFunctionType::zero ||
			dest_alpha_function != BlendFunctionType::zero;
	}

	bool BlendState::uses_constant_color() const
	{
		return is_constant(source_color_function) || is_constant(dest_color_function) ||
			is_constant(source_alpha_function) || is_constant(dest_alpha_function);
	}

	bool BlendState::has_separate_functions() const
	{
		return source_color_function != source_alpha_function ||
			dest_color_function != dest_alpha_function;
	}

	bool BlendState::has_separate_modes() const
	{
		return color_mode != alpha_mode;
	}

	void BlendState::apply() const
	{
		// The flags are shared by all BlendState objects, so a missing entry point is logged once
		// per run and not once per material or frame.
		static bool warned_color = false;
		static bool warned_function = false;
		static bool warned_equation = false;
		static bool warned_separate_equation = false;
		if (!is_enabled())
		{
			// Factors and equations stay as they were in OpenGL; the next enabled state sets its
			// own.
			glDisable(GL_BLEND);
			return;
		}
		glEnable(GL_BLEND);
		if (uses_constant_color() &&
			available(reinterpret_cast<const void *>(gl::glBlendColor), L"glBlendColor", warned_color))
		{
			gl::glBlendColor(color.x, color.y, color.z, color.w);
		}
		if (!has_separate_functions())
		{
			glBlendFunc(to_gl(source_color_function), to_gl(dest_color_function));
		}
		else if (available(reinterpret_cast<const void *>(gl::glBlendFuncSeparate),
					 L"glBlendFuncSeparate", warned_function))
		{
			gl::glBlendFuncSeparate(to_gl(source_color_function), to_gl(dest_color_function),
				to_gl(source_alpha_function), to_gl(dest_alpha_function));
		}
		else
		{
			// Without the separate call, alpha is blended with the colour factors.
			glBlendFunc(to_gl(source_color_function), to_gl(dest_color_function));
		}
		if (!has_separate_modes())
		{
			// The equation is set even when it is plain add, because an earlier state may have
			// left another one active.
			if (available(reinterpret_cast<const void *>(gl::glBlendEquation), L"glBlendEquation",
					warned_equation))
			{
				gl::glBlendEquation(to_gl(color_mode));
			}
		}
		else if (available(reinterpret_cast<const void *>(gl::glBlendEquationSeparate),
					 L"glBlendEquationSeparate", warned_separate_equation))
		{
			gl::glBlendEquationSeparate(to_gl(color_mode), to_gl(alpha_mode));
		}
		else if (gl::glBlendEquation != nullptr)
		{
			// The missing separate call has already been logged, so this fallback is silent; alpha
			// then takes the colour equation.
			gl::glBlendEquation(to_gl(color_mode));
		}
	}

	// The elements are read in the order in which save_xml writes them; a change to one method
	// needs the same change in the other.
	void BlendState::load_xml(XmlReader &reader)
	{
		reader.read_element_start(L"blend");
		color_mode = read_enum_value<BlendModeType>(reader, L"color_mode");
		alpha_mode = read_enum_value<BlendModeType>(reader, L"alpha_mode");
		source_color_function = read_enum_value<BlendFunctionType>(reader, L"source_color_function");
		dest_color_function = read_enum_value<BlendFunctionType>(reader, L"dest_color_function");
		source_alpha_function = read_enum_value<BlendFunctionType>(reader, L"source_alpha_function");
		dest_alpha_function = read_enum_value<BlendFunctionType>(reader, L"dest_alpha_function");
		color = reader.read_values(L"color");
		reader.read_element_end();
	}

	void BlendState::save_xml(XmlWriter &writer) const
	{
		writer.start_element(L"blend");
		writer.write_value(L"color_mode", color_mode);
		writer.write_value(L"alpha_mode", alpha_mode);
		writer.write_value(L"source_color_function", source_color_function);
		writer.write_value(L"dest_color_function", dest_color_function);
		writer.write_value(L"source_alpha_function", source_alpha_function);
		writer.write_value(L"dest_alpha_function", dest_alpha_function);
		writer.write_element(L"color", format_values(color));
		writer.end_element();
	}
}
