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
		/// A parameter for the uniform of this name.
		explicit BasicParameter(const std::wstring &name) : name(name) {}
		virtual ~BasicParameter() = default;

		/// The kind of value the parameter holds.
		virtual ParameterType get_type() const = 0;
		/// Writes the parameter's whole element.
		virtual void save(XmlWriter &writer) const = 0;
		/// A copy of the parameter with its value.
		virtual std::shared_ptr<BasicParameter> clone() const = 0;

		/// The name of the uniform it feeds.
		const std::wstring &get_name() const { return name; }

	protected:
		/// For `clone`.
		BasicParameter(const BasicParameter &) = default;
		BasicParameter &operator=(const BasicParameter &) = delete;

	private:
		std::wstring name;
	};
}
