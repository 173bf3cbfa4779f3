/*
 * Converts text between wide strings and ASCII, UTF-8 or the local encoding. The free functions
 * forward to the single Encoding object, whose methods differ only in the encoding name they pass
 * to narrow_to_wide or wide_to_narrow. These two copy plain ASCII directly and send everything
 * else through SDL's converter in convert(). On both paths the result ends at the first zero
 * character, so embedded zeros cut the text short.
 */
#include "loamwick/core/encoding.hpp"

#include "loamwick/core/extended_exception.hpp"
#include "loamwick/core/format.hpp"
#include "loamwick/core/logger.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace loamwick
{
	namespace
	{
		// SDL allocates the converted string, so it has to go back through SDL_free; plain delete
		// or free might belong to another allocator.
		struct SdlFree
		{
			void operator()(char *p) const { SDL_free(p); }
		};

		// The length counts bytes, not characters, and must include the terminating zero, because
		// the callers read the result up to its terminator.
		std::unique_ptr<char, SdlFree> convert(const char *to, const char *from, const char *input,
			std::size_t length)
		{
			std::unique_ptr<char, SdlFree> result(
				SDL_iconv_string(to, from, const_cast<char *>(input), length));
			if (!result)
			{
				// The encoding names take the ASCII path of narrow_to_wide as long as they are
				// plain ASCII, so building this message does not lead back into convert().
				throw internal_error(
					format_message(L"Can't convert from encoding %1% to encoding %2%.",
						ascii_to_wstring(from), ascii_to_wstring(to)));
			}
			return result;
		}

		// Plain ASCII reads the same in every encoding here; converting it directly saves the
		// converter's set-up, which dominates for the short names that archives and XML hand out.
		bool is_ascii(const char *input, std::size_t length)
		{
			for (std::size_t i = 0; i < length; ++i)
			{
				// Where char is signed, a byte such as 0xE9 is negative and would pass as ASCII
				// without the cast.
				if (static_cast<unsigned char>(input[i]) >= 0x80)
				{
					return false;
				}
			}
			return true;
		}

		bool is_ascii(const std::wstring &input)
		{
			for (const wchar_t c : input)
			{
				// wchar_t is signed on some platforms, so negative values are ruled out as well.
				if (c < 0 || c >= 0x80)
				{
					return false;
				}
			}
			return true;
		}

		std::wstring narrow_to_wide(const char *from, const char *input, std::size_t length)
		{
			if (is_ascii(input, length))
			{
				// Up to the first zero, like the converted text.
				return std::wstring(input, std::find(input, input + length, '\0'));
			}
			// One byte more than the length takes in the terminating zero, so input must be
			// zero-terminated there.
			const auto result = convert(Encoding::wide_encoding, from, input, length + 1);
			return std::wstring(reinterpret_cast<const wchar_t *>(result.get()));
		}

		std::string wide_to_narrow(const char *to, const std::wstring &input)
		{
			if (is_ascii(input))
			{
				std::string result;
				for (const wchar_t c : input)
				{
					if (c == 0)
					{
						break;
					}
					result += static_cast<char>(c);
				}
				return result;
			}
			// The size is in bytes with the terminator: three characters of a 4-byte wchar_t make
			// 16.
			const auto result = convert(to, Encoding::wide_encoding,
				reinterpret_cast<const char *>(input.c_str()),
				(input.size() + 1) * sizeof(wchar_t));
			return std::string(result.get());
		}
	}

	Encoding::Encoding()
	{
		// Runs while get() is still initialising its static object, so neither call may come back
		// to Encoding::get().
		log_info(LogCategoryType::library,
			format_message(L"Using '%1%' for encoding conversion.", std::wstring(L"SDL_iconv")));
	}

	Encoding &Encoding::get()
	{
		// Built on first use, and the language makes that initialisation thread-safe.
		static Encoding instance;
		return instance;
	}

	std::wstring Encoding::ascii_to_wstring(const std::string &str) const
	{
		return narrow_to_wide(ascii_encoding, str.c_str(), str.size());
	}

	std::wstring Encoding::utf8_to_wstring(const std::string &str) const
	{
		return narrow_to_wide(utf8_encoding, str.c_str(), str.size());
	}

	std::wstring Encoding::utf8_to_wstring(const char *str) const
	{
		// The pointer must not be null, since strlen reads it at once; the same holds for the free
		// function that forwards here.
		return narrow_to_wide(utf8_encoding, str, std::strlen(str));
	}

	std::wstring Encoding::local_to_wstring(const std::string &str) const
	{
		return narrow_to_wide(local_encoding, str.c_str(), str.size());
	}

	std::string Encoding::wstring_to_ascii(const std::wstring &str) const
	{
		return wide_to_narrow(ascii_encoding, str);
	}

	std::string Encoding::wstring_to_utf8(const std::wstring &str) const
	{
		return wide_to_narrow(utf8_encoding, str);
	}

	std::string Encoding::wstring_to_local(const std::wstring &str) const
	{
		return wide_to_narrow(local_encoding, str);
	}

	std::wstring ascii_to_wstring(const std::string &str)
	{
		return Encoding::get().ascii_to_wstring(str);
	}

	std::wstring utf8_to_wstring(const std::string &str)
	{
		return Encoding::get().utf8_to_wstring(str);
	}

	std::wstring utf8_to_wstring(const char *str)
	{
		return Encoding::get().utf8_to_wstring(str);
	}

	std::wstring local_to_wstring(const std::string &str)
	{
		return Encoding::get().local_to_wstring(str);
	}

	std::string wstring_to_ascii(const std::wstring &str)
	{
		return Encoding::get().wstring_to_ascii(str);
	}

	std::string wstring_to_utf8(const std::wstring &str)
	{
		return Encoding::get().wstring_to_utf8(str);
	}

	std::string wstring_to_local(const std::wstring &str)
	{
		return Encoding::get().wstring_to_local(str);
	}
}
