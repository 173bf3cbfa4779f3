/*
 * Keeps fixed shader values as floats or 32-bit integers and turns them into text for saving. The
 * value classes store their values first and then have the base check the number against the type,
 * so a mismatched list never yields an object. When saving, the base writes the element and asks
 * the derived class for the text.
 */
#include "loamwick/shader/constant_parameter.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_writer.hpp"

#include <sstream>

namespace loamwick
{
	namespace
	{
		template <typename T>
		std::wstring join(const std::vector<T> &values)
		{
			std::wostringstream stream;
			for (std::size_t i = 0; i < values.size(); ++i)
			{
				if (i != 0)
				{
					stream << L' ';
				}
				stream << values[i];
			}
			return stream.str();
		}
	}

	ConstantParameter::ConstantParameter(const std::wstring &name, ParameterType type)
		: BasicParameter(name), type(type)
	{
	}

	void ConstantParameter::set_size(std::uint32_t value)
	{
		const auto components =
			static_cast<std::uint32_t>(ParameterTypeUtil::get_data(type).components);
		// Six values of a vec3 give a count of 2; seven leave a remainder of 1 and fail. An empty
		// list passes with a count of 0.
		if (value % components != 0)
		{
			throw invalid_parameter(format_message(L"Size must be multible of %1% for parameter '%2%.",
										components, get_name()));
		}
		size = value;
		count = value / components;
	}

	void ConstantParameter::save(XmlWriter &writer) const
	{
		writer.start_element(L"constant_parameter");
		writer.write_element(L"name", get_name());
		writer.write_value(L"type", type);
		writer.write_element(L"values", get_values_text());
		writer.end_element();
	}

	FloatConstantParameter::FloatConstantParameter(const std::wstring &name, ParameterType type,
		const std::vector<float> &values)
		: ConstantParameter(name, type), values(values)
	{
		set_size(static_cast<std::uint32_t>(values.size()));
	}

	std::shared_ptr<BasicParameter> FloatConstantParameter::clone() const
	{
		// The copy constructor duplicates the vector as well, so the clone's values are
		// independent of this object's.
		return std::make_shared<FloatConstantParameter>(*this);
	}

	std::wstring FloatConstantParameter::get_values_text() const
	{
		return join(values);
	}

	IntConstantParameter::IntConstantParameter(const std::wstring &name, ParameterType type,
		const std::vector<std::int32_t> &values)
		: ConstantParameter(name, type), values(values)
	{
		set_size(static_cast<std::uint32_t>(values.size()));
	}

	std::shared_ptr<BasicParameter> IntConstantParameter::clone() const
	{
		return std::make_shared<IntConstantParameter>(*this);
	}

	std::wstring IntConstantParameter::get_values_text() const
	{
		return join(values);
	}
}
