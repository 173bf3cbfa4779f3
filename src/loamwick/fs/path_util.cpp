/*
 * Converts between the engine's wide names and UTF-8 file system paths, and asks the file system
 * about them. to_file_path and join_file_path work on text alone, while path_exists, link_type and
 * real_path query the disk with error codes and turn failures into io_error with the text of
 * query_failure. lies_within compares paths part by part without touching the disk, so both
 * arguments have to come resolved, as real_path returns them.
 */
#include "loamwick/fs/path_util.hpp"

#include "loamwick/core/encoding.hpp"
#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"

#include <algorithm>
#include <system_error>

namespace loamwick
{
	namespace
	{
		std::wstring query_failure(const std::filesystem::path &path, const std::error_code &error)
		{
			return format_message(L"Can`t query file '%1%': %2%.", to_wide_text(path),
				local_to_wstring(error.message()));
		}
	}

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
		// Joined as text: "data" and "/a.txt" give "data/a.txt", and an empty directory or name
		// adds no slash.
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
		const auto type = std::filesystem::status(path, error).type();
		// Tested before the error code, which may be set for a missing file as well.
		if (type == std::filesystem::file_type::not_found)
		{
			return false;
		}
		if (error)
		{
			throw io_error(query_failure(path, error));
		}
		return type != std::filesystem::file_type::none;
	}

	std::filesystem::file_type link_type(const std::filesystem::path &path)
	{
		std::error_code error;
		const auto type = std::filesystem::symlink_status(path, error).type();
		if (error && type != std::filesystem::file_type::not_found)
		{
			throw io_error(query_failure(path, error));
		}
		return type == std::filesystem::file_type::none ? std::filesystem::file_type::not_found
														: type;
	}

	std::filesystem::path real_path(const std::filesystem::path &path)
	{
		std::error_code error;
		auto real = std::filesystem::canonical(path, error);
		if (error)
		{
			throw io_error(query_failure(path, error));
		}
		return real;
	}

	bool lies_within(const std::filesystem::path &real, const std::filesystem::path &real_folder)
	{
		// Whole components: /data/x is not below /dat.
		auto inside = real.begin();
		for (const auto &part : real_folder)
		{
			if (part.empty())
			{
				continue; // the empty last element of a folder path that ends in "/"
			}
			// For the folder /data/a, the path /data/a/b matches every part and passes. The path
			// /data runs out of parts first, which means that it lies above the folder.
			if (inside == real.end() || *inside != part)
			{
				return false;
			}
			++inside;
		}
		return true;
	}
}
