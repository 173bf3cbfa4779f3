#pragma once

#include "loamwick/core/source_location.hpp"
#include "loamwick/shader/auto_parameter_type.hpp"
#include "loamwick/shader/basic_parameter.hpp"

#include <cstdint>
#include <string>

namespace loamwick
{
	class XmlReader;

	/// A uniform the engine fills by itself while drawing. Depending on its type it carries a
	/// light index, an array size, a texture name or nothing; each constructor refuses the
	/// types that need another extra.
	class AutoParameter : public BasicParameter
	{
	public:
		/// A parameter whose type carries no extra value; another type fails with
		/// invalid_parameter.
		AutoParameter(const std::wstring &name, AutoParameterType auto_type);
		/// A parameter whose type carries a light index or an array size; another type fails with
		/// invalid_parameter.
		AutoParameter(const std::wstring &name, AutoParameterType auto_type, std::int32_t extra);
		/// A parameter whose type carries a texture name; another type fails with
		/// invalid_parameter.
		AutoParameter(const std::wstring &name, AutoParameterType auto_type,
			const std::wstring &texture_name);

		/// Reads an "auto_parameter" element, with the reader on its start, up to its end.
		static std::shared_ptr<AutoParameter> load(XmlReader &reader);

		ParameterType get_type() const override;
		void save(XmlWriter &writer) const override;
		std::shared_ptr<BasicParameter> clone() const override;

		/// What the engine fills the uniform with.
		AutoParameterType get_auto_type() const { return auto_type; }
		/// What extra value the type carries and how many elements it sends.
		ArrayKind get_array_kind() const;
		/// Light index or array size; 0 for the types without one.
		std::int32_t get_extra() const { return extra; }
		/// The texture a texture parameter binds; empty for other types.
		const std::wstring &get_texture_name() const { return texture_name; }
		/// Elements the parameter sends.
		std::uint32_t get_array_size() const;

	private:
		void require_no_extra() const;
		void require_extra_integer() const;
		void require_texture_name() const;
		[[noreturn]] void fail_missing_extra_integer(
			SourceLocation where = SourceLocation::current()) const;

		AutoParameterType auto_type;
		std::int32_t extra = 0;
		std::wstring texture_name;
	};
}
