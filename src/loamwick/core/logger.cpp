/*
 * Writes categorised messages to three log files, one per severity. The free functions forward to
 * the single Logger, whose category check decides whether write encodes the message and appends
 * it; the overload without a category skips that check. The name table does double duty: it gives
 * the categories their names, and its rows are what enable_all_categories switches on while the
 * Logger is being made.
 */
#include "loamwick/core/logger.hpp"

namespace loamwick
{
	void LogCategoryTypeName::insert_rows(EnumRows<LogCategoryType> &rows)
	{
		// A category left out here would start disabled and its messages would be dropped, because
		// enable_all_categories walks these rows. Their order is free, as the table sorts itself
		// by value.
		rows.add({LogCategoryType::library, L"library"});
		rows.add({LogCategoryType::opengl, L"opengl"});
		rows.add({LogCategoryType::dds_image, L"dds_image"});
		rows.add({LogCategoryType::sdl_image, L"sdl_image"});
		rows.add({LogCategoryType::j2k_image, L"j2k_image"});
		rows.add({LogCategoryType::image, L"image"});
		rows.add({LogCategoryType::q3d_mesh, L"q3d_mesh"});
		rows.add({LogCategoryType::mesh, L"mesh"});
		rows.add({LogCategoryType::resource, L"resource"});
		rows.add({LogCategoryType::shader, L"shader"});
		rows.add({LogCategoryType::map, L"map"});
		rows.add({LogCategoryType::light, L"light"});
		rows.add({LogCategoryType::fbo, L"fbo"});
		rows.add({LogCategoryType::rendering, L"rendering"});
		rows.add({LogCategoryType::file_io, L"file_io"});
	}

	namespace
	{
		// Hand-written so that logging never depends on the converter (whose creation logs).
		void append_utf8(std::string &out, wchar_t wc)
		{
			auto c = static_cast<std::uint32_t>(wc);
			// Surrogates and values past the Unicode range have no valid UTF-8 form and become
			// U+FFFD.
			if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
			{
				c = 0xFFFD;
			}
			if (c < 0x80)
			{
				out += static_cast<char>(c);
			}
			else if (c < 0x800)
			{
				// U+00E9 gives C3 A9: the upper bits, 3, go into the lead byte and the low six
				// bits, 0x29, into the second.
				out += static_cast<char>(0xC0 | (c >> 6));
				out += static_cast<char>(0x80 | (c & 0x3F));
			}
			else if (c < 0x10000)
			{
				out += static_cast<char>(0xE0 | (c >> 12));
				out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
				out += static_cast<char>(0x80 | (c & 0x3F));
			}
			else
			{
				out += static_cast<char>(0xF0 | (c >> 18));
				out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
				out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
				out += static_cast<char>(0x80 | (c & 0x3F));
			}
		}
	}

	// A file that can't be opened raises nothing here; its stream stays in the failed state and
	// writes to it have no effect.
	Logger::Logger()
		: infos("infos.log", std::ios::out | std::ios::trunc | std::ios::binary),
		  warnings("warnings.log", std::ios::out | std::ios::trunc | std::ios::binary),
		  errors("errors.log", std::ios::out | std::ios::trunc | std::ios::binary)
	{
		enable_all_categories();
	}

	Logger &Logger::get()
	{
		// Nothing that runs in the constructor may log through get, since that would enter this
		// initialisation again before it has finished.
		static Logger instance;
		return instance;
	}

	bool Logger::is_enabled(LogCategoryType category) const
	{
		return enabled.count(static_cast<int>(category)) != 0;
	}

	void Logger::enable_category(LogCategoryType category)
	{
		enabled.insert(static_cast<int>(category));
	}

	void Logger::enable_all_categories()
	{
		for (const auto &row : LogCategoryUtil::rows())
		{
			enable_category(row.value);
		}
	}

	void Logger::write(std::ofstream &stream, const std::wstring &message)
	{
		std::string line;
		line.reserve(message.size() + 1);
		for (const wchar_t c : message)
		{
			append_utf8(line, c);
		}
		line += '\n';
		stream.write(line.data(), static_cast<std::streamsize>(line.size()));
		// Flushed per line so that the last messages before a crash have already left the stream's
		// buffer.
		stream.flush();
	}

	void Logger::log_info(LogCategoryType category, const std::wstring &message)
	{
		if (is_enabled(category))
		{
			write(infos, message);
		}
	}

	void Logger::log_warning(LogCategoryType category, const std::wstring &message)
	{
		if (is_enabled(category))
		{
			write(warnings, message);
		}
	}

	void Logger::log_error(LogCategoryType category, const std::wstring &message)
	{
		if (is_enabled(category))
		{
			write(errors, message);
		}
	}

	void Logger::log_error(const std::wstring &message)
	{
		write(errors, message);
	}

	void log_info(LogCategoryType category, const std::wstring &message)
	{
		Logger::get().log_info(category, message);
	}

	void log_warning(LogCategoryType category, const std::wstring &message)
	{
		Logger::get().log_warning(category, message);
	}

	void log_error(LogCategoryType category, const std::wstring &message)
	{
		Logger::get().log_error(category, message);
	}

	void log_error(const std::wstring &message)
	{
		Logger::get().log_error(message);
	}
}
