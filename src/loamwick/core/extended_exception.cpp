#include "loamwick/core/extended_exception.hpp"

#include "loamwick/core/encoding.hpp"

#include <sstream>

namespace loamwick
{
	ExtendedException::ExtendedException(int type, const std::wstring &description,
		const std::wstring &type_name, const std::wstring &file, const std::wstring &function,
		int line)
		: type(type), description(description), type_name(type_name), file(file),
		  function(function), line(line)
	{
	}

	ExtendedException::ExtendedException(const ExtendedException &other)
		: std::exception(other), type(other.type), description(other.description),
		  type_name(other.type_name), file(other.file), function(other.function),
		  line(other.line)
	{
	}

	ExtendedException &ExtendedException::operator=(const ExtendedException &other)
	{
		if (this != &other)
		{
			type = other.type;
			description = other.description;
			type_name = other.type_name;
			file = other.file;
			function = other.function;
			line = other.line;
			text.clear();
			narrow_text.clear();
		}
		return *this;
	}

	ExtendedException::~ExtendedException() noexcept = default;

	const std::wstring &ExtendedException::get_text() const
	{
		if (text.empty())
		{
			std::wostringstream str;
			str << L"EXTENDED EXCEPTION(" << type << L":" << type_name << L")";
			if (line != 0)
			{
				str << L" at file '" << file << L"' in function '" << function << L"' line "
					<< line;
			}
			str << L": " << description;
			text = str.str();
		}
		return text;
	}

	const char *ExtendedException::what() const noexcept
	{
		if (narrow_text.empty())
		{
			try
			{
				narrow_text = wstring_to_local(get_text());
			}
			catch (...)
			{
				narrow_text = "EXTENDED EXCEPTION (text not convertible)";
			}
		}
		return narrow_text.c_str();
	}

	namespace
	{
		ExtendedException make(ExtendedExceptionType type, const wchar_t *type_name,
			const std::wstring &description, const char *file, const char *function, int line)
		{
			return ExtendedException(static_cast<int>(type), description, type_name,
				ascii_to_wstring(file), ascii_to_wstring(function), line);
		}
	}

	ExtendedException file_not_found(const std::wstring &description, const char *file,
		const char *function, int line)
	{
		return make(ExtendedExceptionType::file_not_found, L"file_not_found", description, file,
			function, line);
	}

	ExtendedException item_not_found(const std::wstring &description, const char *file,
		const char *function, int line)
	{
		return make(ExtendedExceptionType::item_not_found, L"item_not_found", description, file,
			function, line);
	}

	ExtendedException io_error(const std::wstring &description, const char *file,
		const char *function, int line)
	{
		return make(ExtendedExceptionType::io_error, L"io_error", description, file, function,
			line);
	}

	ExtendedException invalid_parameter(const std::wstring &description, const char *file,
		const char *function, int line)
	{
		return make(ExtendedExceptionType::invalid_parameter, L"invalid_parameter", description,
			file, function, line);
	}

	ExtendedException opengl_error(const std::wstring &description, const char *file,
		const char *function, int line)
	{
		return make(ExtendedExceptionType::opengl_error, L"opengl_error", description, file,
			function, line);
	}

	ExtendedException internal_error(const std::wstring &description, const char *file,
		const char *function, int line)
	{
		return make(ExtendedExceptionType::internal_error, L"internal_error", description, file,
			function, line);
	}
}
