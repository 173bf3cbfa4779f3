#include "loamwick/fs/path_util.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"

#include <algorithm>
#include <system_error>

namespace loamwick
{
	std::wstring utf8_text_to_wide(const std::string &text)
	{
		if (is_ascii(text))
		{
			return std::wstring(text.begin(), std::find(text.begin(), text.end(), '\0'));
		}
		return utf8_to_wstring(text);
	}

	std::string wide_text_to_utf8(const std::wstring &text)
	{
		if (is_ascii(text))
		{
			return std::string(text.begin(), std::find(text.begin(), text.end(), L'\0'));
		}
		return wstring_to_utf8(text);
	}

	std::filesystem::path to_file_path(const std::wstring &text)
	{
		std::string bytes = wide_text_to_utf8(text);
		std::replace(bytes.begin(), bytes.end(), '\\', '/');
		return std::filesystem::path(bytes);
	}

	std::filesystem::path join_file_path(const std::filesystem::path &directory,
		const std::wstring &name)
	{
		std::string joined = directory.native();
		const std::string tail = to_file_path(name).native();
		if (!joined.empty() && joined.back() != '/' && !tail.empty() && tail.front() != '/')
		{
			joined += '/';
		}
		return std::filesystem::path(joined + tail);
	}

	std::wstring to_wide_text(const std::filesystem::path &path)
	{
		return utf8_text_to_wide(path.native());
	}

	bool path_exists(const std::filesystem::path &path)
	{
		std::error_code error;
		const auto status = std::filesystem::status(path, error);
		if (status.type() == std::filesystem::file_type::not_found)
		{
			return false;
		}
		if (error)
		{
			throw io_error(format_message(L"Can`t query file '%1%': %2%.", to_wide_text(path),
							   local_to_wstring(error.message())),
				__FILE__, "loamwick::path_exists", __LINE__);
		}
		return status.type() != std::filesystem::file_type::none;
	}
}
