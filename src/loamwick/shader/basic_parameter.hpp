#pragma once

#include "loamwick/shader/parameter_type.hpp"

#include <memory>
#include <string>

namespace loamwick
{
	class XmlWriter;

	/// A named value for a uniform of a shader program, declared in XML.
	class BasicParameter
	{
	public:
		explicit BasicParameter(const std::wstring &name) : name(name) {}
		virtual ~BasicParameter() = default;

		virtual ParameterType get_type() const = 0;
		/// Writes the parameter's whole element.
		virtual void save(XmlWriter &writer) const = 0;
		virtual std::shared_ptr<BasicParameter> clone() const = 0;

		const std::wstring &get_name() const { return name; }

	protected:
		BasicParameter(const BasicParameter &) = default;
		BasicParameter &operator=(const BasicParameter &) = delete;

	private:
		std::wstring name;
	};
}
