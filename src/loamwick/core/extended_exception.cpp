/*
 * Builds the engine's failures and renders them as text. Each builder hands its kind and call site
 * to make, which shortens the compiler's signature with qualified_function_name and stores
 * everything in a new exception; throwing it is left to the caller. The message is put together
 * only when asked for: get_text fills one cache, and what converts that text into a second, narrow
 * one. Both caches derive from the other fields, so code that changes those fields has to empty
 * them.
 */
#include "loamwick/core/extended_exception.hpp"

#include "loamwick/core/encoding.hpp"

#include <cctype>
#include <sstream>
#include <utility>
#include <vector>

namespace loamwick
{
	ExtendedException::ExtendedException(int type, const std::wstring &description,
		const std::wstring &type_name, const std::wstring &file, const std::wstring &function,
		int line)
		: type(type), description(description), type_name(type_name), file(file),
		  function(function), line(line)
	{
	}

	// The two cached texts are not copied; they start empty and the copy builds its own on demand.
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
			// An empty cache is the signal to rebuild, so without these two calls get_text and
			// what would go on showing the message of the overwritten exception.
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
			// Building or converting the text may throw, and an exception leaving a noexcept
			// function ends the process, so a failure is replaced by a fixed ASCII text.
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
		/// Template parameters bound in the " [with T = float; ...]" tail of a signature, by name.
		std::vector<std::pair<std::string_view, std::string_view>> template_bindings(
			std::string_view list)
		{
			// The list "unsigned int Max = 8; T = float" yields the pairs (Max, 8) and (T, float).
			// The views point into the caller's signature and are valid only as long as that text.
			std::vector<std::pair<std::string_view, std::string_view>> bound;
			while (!list.empty())
			{
				const auto end = list.find("; ");
				const std::string_view item = list.substr(0, end);
				if (const auto equals = item.find(" = "); equals != std::string_view::npos)
				{
					// The name is the last word before the equals sign, which drops a leading type
					// such as "unsigned int".
					const std::string_view declared = item.substr(0, equals);
					const auto space = declared.rfind(' ');
					bound.emplace_back(
						declared.substr(space == std::string_view::npos ? 0 : space + 1),
						item.substr(equals + 3));
				}
				list = end == std::string_view::npos ? std::string_view() : list.substr(end + 2);
			}
			return bound;
		}

		/// The name part of a signature: after the return type, before the parameter list (the
		/// first parenthesis outside template brackets that is not the one of "operator()").
		std::string_view function_part(std::string_view signature)
		{
			// In "void a::B<X, Y>::f(int)" start moves to 5 at the space after void, the space
			// inside the brackets is passed over at depth 1, and the parenthesis after f ends the
			// name.
			int depth = 0;
			std::size_t start = 0;
			for (std::size_t i = 0; i < signature.size(); ++i)
			{
				const char c = signature[i];
				if (c == '<')
				{
					++depth;
				}
				else if (c == '>' && depth > 0)
				{
					--depth;
				}
				else if (depth == 0 && c == ' ')
				{
					start = i + 1;
				}
				else if (depth == 0 && c == '(')
				{
					if (signature.substr(0, i).ends_with("operator") &&
						signature.substr(i, 2) == "()")
					{
						// Steps onto the closing parenthesis of "operator()", so the scan goes on
						// to the one that opens the parameter list.
						++i;
						continue;
					}
					return signature.substr(start, i - start);
				}
			}
			return signature.substr(start);
		}

		bool is_name_char(char c)
		{
			return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == ':';
		}
	}

	std::wstring qualified_function_name(std::string_view signature)
	{
		std::vector<std::pair<std::string_view, std::string_view>> bound;
		if (const auto with = signature.find(" [with "); with != std::string_view::npos)
		{
			std::string_view list = signature.substr(with + 7);
			if (list.ends_with(']'))
			{
				list.remove_suffix(1);
			}
			bound = template_bindings(list);
			signature = signature.substr(0, with);
		}
		const std::string_view name = function_part(signature);
		// Template arguments by value and without the spaces after their commas:
		// "RStarTree<Max, Min, R>" becomes "RStarTree<8,8,0>".
		std::string out;
		int depth = 0;
		for (std::size_t i = 0; i < name.size();)
		{
			const char c = name[i];
			// Only words inside template brackets are replaced, so a function that shares a
			// parameter's name keeps its own. Text starting with a digit is copied by the code
			// below.
			if (depth > 0 && is_name_char(c) && std::isdigit(static_cast<unsigned char>(c)) == 0)
			{
				std::size_t end = i;
				while (end < name.size() && is_name_char(name[end]))
				{
					++end;
				}
				std::string_view word = name.substr(i, end - i);
				for (const auto &[parameter, value] : bound)
				{
					if (parameter == word)
					{
						word = value;
					}
				}
				out += word;
				i = end;
				continue;
			}
			depth += c == '<' ? 1 : c == '>' ? -1 : 0;
			// A space after a comma is dropped only inside brackets; the spaces of a bound value
			// such as "unsigned int" stay, since the value was appended whole.
			if (!(c == ' ' && depth > 0 && out.ends_with(',')))
			{
				out += c;
			}
			++i;
		}
		constexpr std::string_view anonymous = "{anonymous}::";
		// Runs after the substitution, so the marker also disappears from bound values.
		for (auto at = out.find(anonymous); at != std::string::npos; at = out.find(anonymous))
		{
			out.erase(at, anonymous.size());
		}
		return ascii_to_wstring(out);
	}

	namespace
	{
		ExtendedException make(ExtendedExceptionType type, const wchar_t *type_name,
			const std::wstring &description, const SourceLocation &where)
		{
			return ExtendedException(static_cast<int>(type), description, type_name,
				ascii_to_wstring(where.file_name()), qualified_function_name(where.function_name()),
				static_cast<int>(where.line()));
		}
	}

	ExtendedException file_not_found(const std::wstring &description, SourceLocation where)
	{
		return make(ExtendedExceptionType::file_not_found, L"file_not_found", description, where);
	}

	ExtendedException item_not_found(const std::wstring &description, SourceLocation where)
	{
		return make(ExtendedExceptionType::item_not_found, L"item_not_found", description, where);
	}

	ExtendedException io_error(const std::wstring &description, SourceLocation where)
	{
		return make(ExtendedExceptionType::io_error, L"io_error", description, where);
	}

	ExtendedException invalid_parameter(const std::wstring &description,
		SourceLocation where)
	{
		return make(ExtendedExceptionType::invalid_parameter, L"invalid_parameter", description,
			where);
	}

	ExtendedException opengl_error(const std::wstring &description, SourceLocation where)
	{
		return make(ExtendedExceptionType::opengl_error, L"opengl_error", description, where);
	}

	ExtendedException internal_error(const std::wstring &description, SourceLocation where)
	{
		return make(ExtendedExceptionType::internal_error, L"internal_error", description, where);
	}
}
