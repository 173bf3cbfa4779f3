#pragma once

#include <boost/format.hpp>

#include <string>

namespace loamwick
{
	/// Builds a message from a wide format string with numbered placeholders ("%1%", "%2%", ...),
	/// feeding the arguments in order through their wide stream output.
	template <typename... Args>
	std::wstring format_message(const std::wstring &format, const Args &...args)
	{
		boost::wformat formatter(format);
		(formatter % ... % args);
		return formatter.str();
	}
}
