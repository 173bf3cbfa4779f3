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
	/// What the path names, a final symbolic link not followed; not_found for a missing file or
	/// path. Any other failure of the query throws an io_error.
	std::filesystem::file_type link_type(const std::filesystem::path &path);
	/// The absolute path of an existing file with every symbolic link, "." and ".." resolved.
	/// Throws an io_error when the system cannot resolve it.
	std::filesystem::path real_path(const std::filesystem::path &path);
	/// Whether a real path is the real folder or lies below it.
	bool lies_within(const std::filesystem::path &real, const std::filesystem::path &real_folder);
}
