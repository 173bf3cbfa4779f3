/*
 * Turns the XML description of shader parameters into a list of constant and automatic parameter
 * objects, and back again. Loading walks the children of one element, converts the text of each
 * constant to the number type its kind asks for, and then passes through the same overloads that
 * code uses to add constants directly. Those overloads meet in one template, which checks the
 * count of values and settles whether they are stored as floats or integers. Copying clones the
 * objects, so two lists made that way can be changed independently.
 */
#include "loamwick/shader/parameters.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/shader/auto_parameter.hpp"
#include "loamwick/shader/constant_parameter.hpp"

#include <cwctype>

namespace loamwick
{
	namespace
	{
		// Values may be spread over lines; runs of white space separate them.
		std::vector<std::wstring> split_values(const std::wstring &text)
		{
			// Leading, trailing and repeated white space yields no empty tokens: "  1 0\n 2 "
			// gives "1", "0" and "2", and blank text gives an empty list.
			std::vector<std::wstring> tokens;
			std::wstring token;
			for (const wchar_t c : text)
			{
				if (std::iswspace(c))
				{
					if (!token.empty())
					{
						tokens.push_back(token);
						token.clear();
					}
					continue;
				}
				token += c;
			}
			// The text may end without white space, so the last token is still pending here.
			if (!token.empty())
			{
				tokens.push_back(token);
			}
			return tokens;
		}

		template <typename T>
		std::vector<T> convert_values(const std::vector<std::wstring> &tokens)
		{
			std::vector<T> values;
			values.reserve(tokens.size());
			for (const auto &token : tokens)
			{
				values.push_back(get_value_from_str<T>(token));
			}
			return values;
		}
	}

	Parameters::Parameters(const Parameters &other)
	{
		*this = other;
	}

	// The clones are collected in a separate list first, so if one of them throws, the present
	// parameters stay as they were.
	Parameters &Parameters::operator=(const Parameters &other)
	{
		if (this == &other)
		{
			return *this;
		}
		List copies;
		copies.reserve(other.parameters.size());
		for (const auto &parameter : other.parameters)
		{
			copies.push_back(parameter->clone());
		}
		parameters = std::move(copies);
		return *this;
	}

	void Parameters::load(XmlReader &reader)
	{
		reader.read_element_start(L"parameters");
		// An empty element has no end node of its own; reading on would consume nodes that belong
		// to whatever follows it.
		if (reader.is_empty_element())
		{
			return;
		}
		// Any end node stops this loop, so each branch must consume its child completely, the
		// child's end included.
		while (reader.read() && !reader.is_element_end())
		{
			const auto name = reader.get_name();
			if (reader.is_element() && name == L"constant_parameter")
			{
				load_constant_parameter(reader);
			}
			else if (reader.is_element() && name == L"auto_parameter")
			{
				parameters.push_back(AutoParameter::load(reader));
			}
			else
			{
				throw io_error(format_message(L"Unkown shader file type %1%.", name));
			}
		}
		reader.check_node_name(L"parameters");
	}

	// Expects the name, the type and the values in exactly this order. The type comes before the
	// values because its kind decides how their text is parsed.
	void Parameters::load_constant_parameter(XmlReader &reader)
	{
		const auto name = reader.read_value<std::wstring>(L"name");
		const auto type = reader.read_value<ParameterType>(L"type");
		reader.read_element_start(L"values");
		const auto tokens = split_values(reader.read_element_text());
		switch (const auto kind = ParameterTypeUtil::get_data(type).kind)
		{
		case ParameterKindType::floating:
			add_constant_parameter(name, type, convert_values<float>(tokens));
			break;
		case ParameterKindType::integer:
			add_constant_parameter(name, type, convert_values<std::int32_t>(tokens));
			break;
		case ParameterKindType::boolean:
			add_constant_parameter(name, type, convert_values<bool>(tokens));
			break;
		case ParameterKindType::sampler:
			throw invalid_parameter(
				format_message(L"Constant parameters '%1%' can't be sampler.", name));
		default:
			throw internal_error(
				format_message(L"Can`t find value %1% in the switch", static_cast<int>(kind)));
		}
		// Consumes the end of the constant's own element; otherwise the loop in load would take it
		// for the end of the whole list.
		reader.read_element_end();
	}

	template <typename T>
	void Parameters::add_converted(const std::wstring &name, ParameterType type,
		const std::vector<T> &values)
	{
		// For a vec3 with 3 components, 6 values pass as two elements, while 7 leave a remainder
		// of 1 and are refused. An empty list passes, since 0 is a multiple of everything.
		const auto components =
			static_cast<std::size_t>(ParameterTypeUtil::get_data(type).components);
		if (values.size() % components != 0)
		{
			throw invalid_parameter(
				format_message(L"Number of values must be multible of %1% for parameter '%2%'.",
					components, name));
		}
		// The uniform type picks the storage, not the type of the values passed in: integers given
		// for a vec3 become floats here, and floats given for an ivec3 lose their fraction below,
		// so 2.7 is kept as 2.
		if (ParameterTypeUtil::get_data(type).kind == ParameterKindType::floating)
		{
			parameters.push_back(std::make_shared<FloatConstantParameter>(name, type,
				std::vector<float>(values.begin(), values.end())));
			return;
		}
		std::vector<std::int32_t> integers;
		integers.reserve(values.size());
		for (const auto value : values)
		{
			integers.push_back(static_cast<std::int32_t>(value));
		}
		parameters.push_back(std::make_shared<IntConstantParameter>(name, type, integers));
	}

	void Parameters::add_constant_parameter(const std::wstring &name, ParameterType type,
		const std::vector<float> &values)
	{
		add_converted(name, type, values);
	}

	void Parameters::add_constant_parameter(const std::wstring &name, ParameterType type,
		const std::vector<std::int32_t> &values)
	{
		add_converted(name, type, values);
	}

	void Parameters::add_constant_parameter(const std::wstring &name, ParameterType type,
		const std::vector<bool> &values)
	{
		// Goes through integers, so true arrives as 1 for an integer or boolean type and as 1.0
		// for a float type.
		add_converted(name, type, std::vector<std::int32_t>(values.begin(), values.end()));
	}

	void Parameters::add_auto_parameter(const std::wstring &name, AutoParameterType auto_type)
	{
		parameters.push_back(std::make_shared<AutoParameter>(name, auto_type));
	}

	void Parameters::add_auto_parameter(const std::wstring &name, AutoParameterType auto_type,
		std::int32_t extra)
	{
		parameters.push_back(std::make_shared<AutoParameter>(name, auto_type, extra));
	}

	void Parameters::add_auto_parameter(const std::wstring &name, AutoParameterType auto_type,
		const std::wstring &texture_name)
	{
		parameters.push_back(std::make_shared<AutoParameter>(name, auto_type, texture_name));
	}

	void Parameters::save(XmlWriter &writer) const
	{
		writer.start_element(L"parameters");
		for (const auto &parameter : parameters)
		{
			parameter->save(writer);
		}
		writer.end_element();
	}
}
