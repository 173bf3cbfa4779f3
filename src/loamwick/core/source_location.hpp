#pragma once

#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace loamwick
{
#if defined(__cpp_lib_source_location)
	/// Where a failure was detected: filled in at the call site by a defaulted argument.
	using SourceLocation = std::source_location;
#else
	/// Where a failure was detected, for a standard library without SourceLocation (clang
	/// up to 14 with libstdc++, which the fuzzers are built with): the same interface, with the
	/// function named without its class, as the compiler's built-in gives it.
	class SourceLocation
	{
	public:
		static constexpr SourceLocation current(const char *file = __builtin_FILE(),
			const char *function = __builtin_FUNCTION(), unsigned line = __builtin_LINE()) noexcept
		{
			SourceLocation where;
			where.file = file;
			where.function = function;
			where.line_number = line;
			return where;
		}

		constexpr const char *file_name() const noexcept { return file; }
		constexpr const char *function_name() const noexcept { return function; }
		constexpr unsigned line() const noexcept { return line_number; }
		constexpr unsigned column() const noexcept { return 0; }

	private:
		const char *file = "";
		const char *function = "";
		unsigned line_number = 0;
	};
#endif
}
