#pragma once

#include "loamwick/core/source_location.hpp"

#include <exception>
#include <string>
#include <string_view>

namespace loamwick
{
	enum class ExtendedExceptionType : int
	{
		file_not_found = 1,
		item_not_found = 2,
		io_error = 3,
		invalid_parameter = 4,
		opengl_error = 5,
		internal_error = 7
	};

	/// The one failure type of the engine: a kind, a message and the place it was thrown from.
	class ExtendedException : public std::exception
	{
	public:
		/// A failure of kind `type` (named `type_name`) with its message and the place it was
		/// thrown from; the failure helpers of this header build it.
		ExtendedException(int type, const std::wstring &description, const std::wstring &type_name,
			const std::wstring &file, const std::wstring &function, int line);
		/// A copy with the same kind, message and place.
		ExtendedException(const ExtendedException &other);
		/// Takes the kind, message and place of the other.
		ExtendedException &operator=(const ExtendedException &other);
		~ExtendedException() noexcept override;

		/// The text of `get_text` in UTF-8, valid as long as the exception.
		const char *what() const noexcept override;

		/// "EXTENDED EXCEPTION(type:name) at file '...' in function '...' line n: description",
		/// without the location part when the line is 0.
		const std::wstring &get_text() const;

		/// The kind, a value of `ExceptionType`.
		int get_type() const noexcept { return type; }
		/// The message alone.
		const std::wstring &get_description() const noexcept { return description; }
		/// The kind's name: "file_not_found", "io_error" and so on.
		const std::wstring &get_type_name() const noexcept { return type_name; }
		/// The source file of the throw site, relative to the source tree.
		const std::wstring &get_file() const noexcept { return file; }
		/// The qualified name of the function that threw.
		const std::wstring &get_function() const noexcept { return function; }
		/// The line of the throw site; 0 when the place is not known.
		int get_line() const noexcept { return line; }

	private:
		int type;
		std::wstring description;
		std::wstring type_name;
		std::wstring file;
		std::wstring function;
		int line;
		mutable std::wstring text;
		mutable std::string narrow_text;
	};

	/// The qualified name of the function in a compiler's signature text, as messages show it:
	/// "void loamwick::RStarTree<Max, Min, R>::remove(std::uint32_t) [with unsigned int Max = 8;
	/// ...]" gives "loamwick::RStarTree<8,8,0>::remove"; a lambda gives the function it is in.
	std::wstring qualified_function_name(std::string_view signature);

	// One builder per kind, placed where it is called: `throw io_error(message);` names the file,
	// the function and the line of the throw. A helper that throws for its caller takes a
	// `SourceLocation` defaulted to its call site and passes it on.
	ExtendedException file_not_found(const std::wstring &description,
		SourceLocation where = SourceLocation::current());
	ExtendedException item_not_found(const std::wstring &description,
		SourceLocation where = SourceLocation::current());
	ExtendedException io_error(const std::wstring &description,
		SourceLocation where = SourceLocation::current());
	ExtendedException invalid_parameter(const std::wstring &description,
		SourceLocation where = SourceLocation::current());
	ExtendedException opengl_error(const std::wstring &description,
		SourceLocation where = SourceLocation::current());
	ExtendedException internal_error(const std::wstring &description,
		SourceLocation where = SourceLocation::current());
}
