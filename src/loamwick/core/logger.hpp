#pragma once

#include "loamwick/core/log_category_type.hpp"

#include <cstdint>
#include <fstream>
#include <string>
#include <unordered_set>

namespace loamwick
{
	/// The three log files "infos.log", "warnings.log" and "errors.log" in the working directory:
	/// one message per line, no prefix, flushed at once. Text is written as UTF-8.
	class Logger
	{
	public:
		/// The process's logger; the three files are truncated when it is made, on first use.
		static Logger &get();

		/// Writes the message as one line into "infos.log" when the category is enabled.
		void log_info(LogCategoryType category, const std::wstring &message);
		/// Writes the message as one line into "warnings.log" when the category is enabled.
		void log_warning(LogCategoryType category, const std::wstring &message);
		/// Writes the message as one line into "errors.log" when the category is enabled.
		void log_error(LogCategoryType category, const std::wstring &message);
		/// Uncategorised and unfiltered: the program's top-level error handler.
		void log_error(const std::wstring &message);

		/// Whether messages of the category are written.
		bool is_enabled(LogCategoryType category) const;
		/// Lets messages of the category through.
		void enable_category(LogCategoryType category);
		/// Lets messages of every category through; all are enabled from the start.
		void enable_all_categories();

		Logger(const Logger &) = delete;
		Logger &operator=(const Logger &) = delete;

	private:
		Logger();

		void write(std::ofstream &stream, const std::wstring &message);

		std::unordered_set<int> enabled;
		std::ofstream infos;
		std::ofstream warnings;
		std::ofstream errors;
	};

	void log_info(LogCategoryType category, const std::wstring &message);
	void log_warning(LogCategoryType category, const std::wstring &message);
	void log_error(LogCategoryType category, const std::wstring &message);
	void log_error(const std::wstring &message);
}
