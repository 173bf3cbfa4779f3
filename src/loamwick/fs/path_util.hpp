#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

namespace loamwick
{
	// ASCII is its own UTF-8. Names are nearly always ASCII, and the general converter costs a
	// file lookup per call, so these shortcuts come first.
	inline bool is_ascii(const std::string &text)
	{
		return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
	}

	inline bool is_ascii(const std::wstring &text)
	{
		return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0 && c < 0x80; });
	}

	/// UTF-8 to wide, as utf8_to_wstring does it (which also cuts at the first NUL).
	std::wstring utf8_text_to_wide(const std::string &text);
	std::string wide_text_to_utf8(const std::wstring &text);

	/// The engine's wide names as file system paths: UTF-8 bytes, every backslash written as "/".
	std::filesystem::path to_file_path(const std::wstring &text);
	/// directory and name with one "/" between them where neither supplies it. A name that starts
	/// with "/" stays below the directory, unlike the replacing append of std::filesystem.
	std::filesystem::path join_file_path(const std::filesystem::path &directory,
		const std::wstring &name);
	std::wstring to_wide_text(const std::filesystem::path &path);
	/// A file or directory of that path exists. A missing file or path is not an error; any other
	/// failure of the query throws an io_error.
	bool path_exists(const std::filesystem::path &path);
}
