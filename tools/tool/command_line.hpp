#pragma once

#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace loamwick::tool
{
	/// A command line the tool cannot follow: an unknown option, a missing value, too many or
	/// too few names. The tool names it on the error stream with the command's usage and exits
	/// with 2, apart from files that turn out broken (exit 1).
	class UsageError : public std::runtime_error
	{
	public:
		using std::runtime_error::runtime_error;
	};

	/// The options a command takes: flags stand alone, valued options take the next argument.
	struct CommandOptions
	{
		std::set<std::string> flags;
		std::set<std::string> valued;
	};

	/// A command's arguments sorted into flags, option values and the names in between.
	struct ParsedArguments
	{
		std::set<std::string> flags;
		std::map<std::string, std::string> values;
		std::vector<std::string> names;

		bool has(const std::string &flag) const { return flags.count(flag) != 0; }
		/// The option's value, or fallback when it was not given.
		std::string value(const std::string &option, const std::string &fallback) const;
		/// The option's value as an unsigned number; a value that is not one is a usage error.
		unsigned number(const std::string &option, unsigned fallback) const;
	};

	/// Sorts the arguments by the command's options; "--" ends the options. Anything that starts
	/// with "-" and is not among them is a usage error.
	ParsedArguments parse_arguments(const std::vector<std::string> &arguments,
		const CommandOptions &options);

	/// Fails unless the number of names lies in [least, most].
	void expect_names(const ParsedArguments &arguments, std::size_t least, std::size_t most);

	/// Where a command writes; the tool's own streams in use, string streams in tests.
	struct Output
	{
		std::ostream &out;
		std::ostream &err;
	};

	/// One command of the tool: how it is called, what it does and the function that does it.
	struct Command
	{
		std::string name;
		/// The arguments after the name, for the usage line.
		std::string arguments;
		/// One line for the overview.
		std::string summary;
		/// What `loamwick-tool NAME --help` adds below the usage line.
		std::string details;
		int (*run)(const std::vector<std::string> &arguments, const Output &output);
	};

	/// Runs the tool with the arguments after the program name: finds the command in the table,
	/// answers -h and --help before and after a command, and turns usage errors into exit code 2.
	int run_command_line(const std::vector<Command> &commands, const std::vector<std::string> &arguments,
		const Output &output);
}
