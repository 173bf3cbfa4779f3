/*
 * Ties each automatic parameter to the extra value its type calls for and moves it to and from
 * XML. The array kind in the type's table row decides which constructor accepts the type, which
 * extra element `load` reads and `save` writes, and how many elements are sent. Each constructor
 * stores its arguments and then checks them, so a mismatch throws and no such object comes to
 * exist. `load` goes through the same constructors, so values from a file meet the same checks.
 */
#include "loamwick/shader/auto_parameter.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/xml_reader.hpp"
#include "loamwick/core/xml_writer.hpp"
#include "loamwick/shader/shader_light_data.hpp"

namespace loamwick
{
	namespace
	{

		// fixed(n) is 4 + n, so this is the range 5 to 8; the sized kinds end at 4 and the texture
		// name is 9.
		bool is_fixed_size(ArrayKind kind)
		{
			return kind >= ArrayKinds::fixed(1) && kind <= ArrayKinds::fixed(4);
		}
	}

	AutoParameter::AutoParameter(const std::wstring &name, AutoParameterType auto_type)
		: BasicParameter(name), auto_type(auto_type)
	{
		require_no_extra();
	}

	AutoParameter::AutoParameter(const std::wstring &name, AutoParameterType auto_type,
		std::int32_t extra)
		: BasicParameter(name), auto_type(auto_type), extra(extra)
	{
		require_extra_integer();
	}

	AutoParameter::AutoParameter(const std::wstring &name, AutoParameterType auto_type,
		const std::wstring &texture_name)
		: BasicParameter(name), auto_type(auto_type), texture_name(texture_name)
	{
		require_texture_name();
	}

	ArrayKind AutoParameter::get_array_kind() const
	{
		return AutoParameterUtil::get_data(auto_type).array_kind;
	}

	ParameterType AutoParameter::get_type() const
	{
		return AutoParameterUtil::get_data(auto_type).parameter_type;
	}

	std::uint32_t AutoParameter::get_array_size() const
	{
		return AutoParameterUtil::get_array_size(get_array_kind(), extra);
	}

	// Light index and array size are both integers, so the checks share this and the kind picks
	// the wording. The default for `where` is evaluated at the call, so the exception points to
	// the check that failed and not to this helper.
	void AutoParameter::fail_missing_extra_integer(std::source_location where) const
	{
		const auto &type_name = AutoParameterUtil::get_str(auto_type);
		if (get_array_kind() == AutoParameterUtil::light_index_kind)
		{
			throw invalid_parameter(
				format_message(L"An extra integer is needed as an index for '%1%.", type_name), where);
		}
		throw invalid_parameter(
			format_message(L"An extra integer is needed as array size for '%1%.", type_name), where);
	}

	void AutoParameter::require_no_extra() const
	{
		const auto kind = get_array_kind();
		if (AutoParameterUtil::has_extra_integer(kind))
		{
			fail_missing_extra_integer();
		}
		if (AutoParameterUtil::has_texture_name(kind))
		{
			throw invalid_parameter(format_message(L"An extra string is needed as texture name for '%1%.",
										AutoParameterUtil::get_str(auto_type)));
		}
	}

	void AutoParameter::require_extra_integer() const
	{
		// Fixed and texture kinds are turned away first; what remains is a light index or a sized
		// array, and the range tests below can read `extra` as one or the other.
		const auto kind = get_array_kind();
		const auto &type_name = AutoParameterUtil::get_str(auto_type);
		if (is_fixed_size(kind))
		{
			throw invalid_parameter(format_message(L"No extra integer is needed for '%1%.", type_name));
		}
		if (AutoParameterUtil::has_texture_name(kind))
		{
			throw invalid_parameter(
				format_message(L"An extra string is needed as texture name for '%1%.", type_name));
		}
		// The extra selects elements of the eight-entry light arrays or sizes a send: out of
		// range it would read past the engine's data.
		if (kind == AutoParameterUtil::light_index_kind &&
			(extra < 0 || static_cast<std::size_t>(extra) >= ShaderLightData::max_lights))
		{
			throw invalid_parameter(format_message(L"Light index %1% of '%2%' is not below %3%.",
										extra, type_name, ShaderLightData::max_lights));
		}
		// A negative light index has already thrown above, so this concerns array sizes. A size of
		// 0 passes and makes `get_array_size` return 0.
		if (extra < 0)
		{
			throw invalid_parameter(
				format_message(L"Array size %1% of '%2%' is negative.", extra, type_name));
		}
	}

	void AutoParameter::require_texture_name() const
	{
		const auto kind = get_array_kind();
		if (is_fixed_size(kind))
		{
			throw invalid_parameter(format_message(L"No extra string is needed for '%1%.",
										AutoParameterUtil::get_str(auto_type)));
		}
		if (AutoParameterUtil::has_extra_integer(kind))
		{
			fail_missing_extra_integer();
		}
	}

	std::shared_ptr<AutoParameter> AutoParameter::load(XmlReader &reader)
	{
		reader.check_node_name(L"auto_parameter");
		const auto name = reader.read_value<std::wstring>(L"name");
		const auto auto_type = reader.read_value<AutoParameterType>(L"auto_type");
		std::shared_ptr<AutoParameter> parameter;
		// The kind is looked up before the object exists, because it decides both which extra
		// element to read and which constructor to call.
		switch (const auto kind = AutoParameterUtil::get_data(auto_type).array_kind)
		{
		case ArrayKinds::light_index:
			// The value is read unsigned, so one above INT32_MAX turns negative in the cast
			// (4294967295 becomes -1) and the constructor refuses it. The array size below takes
			// the same path.
			parameter = std::make_shared<AutoParameter>(name, auto_type,
				static_cast<std::int32_t>(reader.read_value<std::uint32_t>(L"array_index")));
			break;
		case ArrayKinds::sized(1):
		case ArrayKinds::sized(2):
		case ArrayKinds::sized(3):
		case ArrayKinds::sized(4):
			parameter = std::make_shared<AutoParameter>(name, auto_type,
				static_cast<std::int32_t>(reader.read_value<std::uint32_t>(L"array_size")));
			break;
		case ArrayKinds::fixed(1):
		case ArrayKinds::fixed(2):
		case ArrayKinds::fixed(3):
		case ArrayKinds::fixed(4):
			parameter = std::make_shared<AutoParameter>(name, auto_type);
			break;
		case ArrayKinds::texture_name:
			parameter = std::make_shared<AutoParameter>(name, auto_type,
				reader.read_value<std::wstring>(L"texture"));
			break;
		// The cases cover the kinds 0 to 9, so only a table row with a kind beyond them ends here.
		default:
			throw internal_error(format_message(L"Can`t find value %1% in the switch", kind));
		}
		reader.read_element_end();
		return parameter;
	}

	// Writes the elements in the order in which `load` reads them. The type has to precede the
	// extra, since `load` needs it to know which extra follows.
	void AutoParameter::save(XmlWriter &writer) const
	{
		writer.start_element(L"auto_parameter");
		writer.write_element(L"name", get_name());
		writer.write_value(L"auto_type", auto_type);
		switch (const auto kind = get_array_kind())
		{
		case ArrayKinds::light_index:
			writer.write_value(L"array_index", extra);
			break;
		case ArrayKinds::sized(1):
		case ArrayKinds::sized(2):
		case ArrayKinds::sized(3):
		case ArrayKinds::sized(4):
			writer.write_value(L"array_size", extra);
			break;
		case ArrayKinds::fixed(1):
		case ArrayKinds::fixed(2):
		case ArrayKinds::fixed(3):
		case ArrayKinds::fixed(4):
			break;
		case ArrayKinds::texture_name:
			writer.write_element(L"texture", texture_name);
			break;
		default:
			throw internal_error(format_message(L"Can`t find value %1% in the switch", kind));
		}
		writer.end_element();
	}

	// The copy constructor runs none of the checks and needs none: the source passed them when it
	// was built, and the class has no setter that could change its type or extra.
	std::shared_ptr<BasicParameter> AutoParameter::clone() const
	{
		return std::make_shared<AutoParameter>(*this);
	}
}
