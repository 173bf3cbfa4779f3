#pragma once

#include <string>

namespace loamwick
{
	/// Every conversion between the engine's wide strings and 8-bit text, through SDL_iconv_string.
	/// The wide side is "WCHAR_T": the platform's own wchar_t encoding (UTF-32 on Linux).
	class Encoding
	{
	public:
		static Encoding &get();

		std::wstring ascii_to_wstring(const std::string &str) const;
		std::wstring utf8_to_wstring(const std::string &str) const;
		std::wstring utf8_to_wstring(const char *str) const;
		std::wstring local_to_wstring(const std::string &str) const;
		std::string wstring_to_ascii(const std::wstring &str) const;
		std::string wstring_to_utf8(const std::wstring &str) const;
		std::string wstring_to_local(const std::wstring &str) const;

		static constexpr const char *wide_encoding = "WCHAR_T";
		static constexpr const char *ascii_encoding = "ASCII";
		static constexpr const char *utf8_encoding = "UTF-8";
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
