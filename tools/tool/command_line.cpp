/*
 * Picks a command by its first argument, answers requests for help and turns the outcome into an
 * exit code. run_command_line settles help and unknown names itself and passes the remaining
 * arguments to the command's own function. parse_arguments, expect_names and the ParsedArguments
 * getters interpret those arguments and report mistakes by throwing UsageError, which run() turns
 * into a message with the usage line. The codes are 2 for a wrong command line, 1 for a command
 * that throws anything else derived from the handled types, and otherwise what the command
 * returns.
 */
#include "command_line.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"

#include <algorithm>
#include <charconv>

namespace loamwick::tool
{
	namespace
	{
		const std::string program = "loamwick-tool";

		bool asks_for_help(const std::string &argument)
		{
			return argument == "-h" || argument == "--help";
		}

		void print_overview(const std::vector<Command> &commands, std::ostream &stream)
		{
			stream << "usage: " << program << " COMMAND [ARGUMENTS]\n"
				   << "       " << program << " COMMAND --help\n\n"
				   << "Writes the engine's data files and tells what they hold.\n\ncommands:\n";
			// The longest name sets the column: if it has 12 letters, a name of 4 is followed by
			// 10 spaces. As no name is longer than width, the subtraction below can't wrap.
			std::size_t width = 0;
			for (const auto &command : commands)
			{
				width = std::max(width, command.name.size());
			}
			for (const auto &command : commands)
			{
				stream << "  " << command.name << std::string(width + 2 - command.name.size(), ' ')
					   << command.summary << "\n";
			}
		}

		void print_usage(const Command &command, std::ostream &stream)
		{
			stream << "usage: " << program << " " << command.name << " " << command.arguments << "\n";
		}

		void print_help(const Command &command, std::ostream &stream)
		{
			print_usage(command, stream);
			// The details are printed as they stand, with no newline added.
			stream << "\n" << command.details;
		}

		int refuse_unknown(const std::string &name, std::ostream &stream)
		{
			// The leading dash only changes the wording; both cases end with code 2.
			stream << program << ": unknown " << (name.starts_with("-") ? "option" : "command") << " '"
				   << name << "'\n"
				   << "usage: " << program << " COMMAND [ARGUMENTS]\n"
				   << "Try '" << program << " --help'.\n";
			return 2;
		}

		// The pointer refers into the caller's list and is valid only while that list lives
		// unchanged.
		const Command *find_command(const std::vector<Command> &commands, const std::string &name)
		{
			const auto found = std::find_if(commands.begin(), commands.end(),
				[&](const Command &command) { return command.name == name; });
			return found == commands.end() ? nullptr : &*found;
		}

		// Help is asked for by an option, not by a name after "--".
		bool has_help_option(const std::vector<std::string> &arguments)
		{
			for (const auto &argument : arguments)
			{
				if (argument == "--")
				{
					return false;
				}
				if (asks_for_help(argument))
				{
					return true;
				}
			}
			return false;
		}

		// The first matching handler wins, so the general one stands last. Only a usage error
		// repeats the usage line, since other failures aren't about how the command was typed.
		int run(const Command &command, const std::vector<std::string> &arguments, const Output &output)
		{
			try
			{
				return command.run(arguments, output);
			}
			catch (const UsageError &e)
			{
				output.err << program << " " << command.name << ": " << e.what() << "\n";
				print_usage(command, output.err);
				output.err << "Try '" << program << " " << command.name << " --help'.\n";
				return 2;
			}
			catch (const ExtendedException &e)
			{
				output.err << program << " " << command.name << ": "
						   << wstring_to_utf8(e.get_description()) << "\n";
				return 1;
			}
			catch (const std::exception &e)
			{
				output.err << program << " " << command.name << ": " << e.what() << "\n";
				return 1;
			}
		}
	}

	std::string ParsedArguments::value(const std::string &option, const std::string &fallback) const
	{
		const auto found = values.find(option);
		return found == values.end() ? fallback : found->second;
	}

	unsigned ParsedArguments::number(const std::string &option, unsigned fallback) const
	{
		const auto found = values.find(option);
		if (found == values.end())
		{
			return fallback;
		}
		const std::string &text = found->second;
		unsigned result = 0;
		// from_chars takes no spaces and, for an unsigned type, no sign, and reports a number too
		// large for the type. Comparing the end refuses leftovers such as the "x" in "12x".
		const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
		if (error != std::errc() || end != text.data() + text.size() || text.empty())
		{
			throw UsageError(option + " needs an unsigned number, not '" + text + "'");
		}
		return result;
	}

	ParsedArguments parse_arguments(const std::vector<std::string> &arguments,
		const CommandOptions &options)
	{
		ParsedArguments parsed;
		bool options_end = false;
		for (std::size_t i = 0; i < arguments.size(); ++i)
		{
			const std::string &argument = arguments[i];
			// An empty argument and a lone "-" are names, and after "--" everything is, even a
			// second "--".
			if (options_end || argument.empty() || argument[0] != '-' || argument == "-")
			{
				parsed.names.push_back(argument);
			}
			else if (argument == "--")
			{
				options_end = true;
			}
			else if (options.flags.count(argument) != 0)
			{
				// Flags are a set, so repeating one changes nothing.
				parsed.flags.insert(argument);
			}
			else if (options.valued.count(argument) != 0)
			{
				if (i + 1 == arguments.size())
				{
					throw UsageError("option '" + argument + "' needs a value");
				}
				// Takes the next argument whatever it looks like, a leading dash included, and
				// steps past it. A repeated option keeps its last value. Options are looked up
				// whole, so a value joined on with "=" isn't split off.
				parsed.values[argument] = arguments[++i];
			}
			else
			{
				throw UsageError("unknown option '" + argument + "'");
			}
		}
		return parsed;
	}

	void expect_names(const ParsedArguments &arguments, std::size_t least, std::size_t most)
	{
		const std::size_t count = arguments.names.size();
		if (count < least)
		{
			throw UsageError(count == 0 ? "missing arguments" : "too few arguments");
		}
		if (count > most)
		{
			// The first name too many: with most = 1 and the names a and b, it reports b. The
			// count check guarantees that the index exists.
			throw UsageError("unexpected argument '" + arguments.names[most] + "'");
		}
	}

	int run_command_line(const std::vector<Command> &commands, const std::vector<std::string> &arguments,
		const Output &output)
	{
		if (arguments.empty())
		{
			// Without arguments the overview is an error message, on err with code 2; when asked
			// for, it goes to out with code 0.
			print_overview(commands, output.err);
			return 2;
		}
		const std::string &name = arguments.front();
		if (asks_for_help(name) || name == "help")
		{
			if (arguments.size() == 1)
			{
				print_overview(commands, output.out);
				return 0;
			}
			// Only the name after "help" is looked at; further arguments are ignored.
			const Command *command = find_command(commands, arguments[1]);
			if (command == nullptr)
			{
				return refuse_unknown(arguments[1], output.err);
			}
			print_help(*command, output.out);
			return 0;
		}
		const Command *command = find_command(commands, name);
		if (command == nullptr)
		{
			return refuse_unknown(name, output.err);
		}
		const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
		// Checked before the command runs, so help appears even when the other arguments are
		// wrong.
		if (has_help_option(rest))
		{
			print_help(*command, output.out);
			return 0;
		}
		return run(*command, rest, output);
	}
}
