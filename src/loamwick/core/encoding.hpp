#pragma once

#include <string>

namespace loamwick
{
	/// Every conversion between the engine's wide strings and 8-bit text, through SDL_iconv_string.
	/// The wide side is "WCHAR_T": the platform's own wchar_t encoding (UTF-32 on Linux).
	class Encoding
	{
	public:
		/// The one converter of the process, made on first use.
		static Encoding &get();

		/// ASCII bytes as wide text.
		std::wstring ascii_to_wstring(const std::string &str) const;
		/// UTF-8 bytes as wide text.
		std::wstring utf8_to_wstring(const std::string &str) const;
		/// The same for a null-terminated string.
		std::wstring utf8_to_wstring(const char *str) const;
		/// Text in the local 8-bit encoding (LATIN1) as wide text.
		std::wstring local_to_wstring(const std::string &str) const;
		/// Wide text as ASCII.
		std::string wstring_to_ascii(const std::wstring &str) const;
		/// Wide text as UTF-8, as the engine writes its files and log lines.
		std::string wstring_to_utf8(const std::wstring &str) const;
		/// Wide text in the local 8-bit encoding (LATIN1).
		std::string wstring_to_local(const std::wstring &str) const;

		/// The converter's name for the platform's wchar_t encoding.
		static constexpr const char *wide_encoding = "WCHAR_T";
		/// The converter's name for ASCII.
		static constexpr const char *ascii_encoding = "ASCII";
		/// The converter's name for UTF-8.
		static constexpr const char *utf8_encoding = "UTF-8";
		/// The converter's name for the local 8-bit encoding.
		static constexpr const char *local_encoding = "LATIN1";

	private:
		Encoding();
	};

	std::wstring ascii_to_wstring(const std::string &str);
	std::wstring utf8_to_wstring(const std::string &str);
	std::wstring utf8_to_wstring(const char *str);
	std::wstring local_to_wstring(const std::string &str);
	std::string wstring_to_ascii(const std::wstring &str);
	std::string wstring_to_utf8(const std::wstring &str);
	std::string wstring_to_local(const std::wstring &str);
}
