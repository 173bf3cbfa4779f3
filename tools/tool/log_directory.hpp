#pragma once

#include <filesystem>

namespace loamwick::tool
{
	/// The engine's readers log into the working directory: while one of these lives, that is a
	/// directory of the tool's own, which goes when it ends, so the logs stay out of the user's
	/// way. Paths given relative to the user's directory are to be made absolute before.
	class LogDirectory
	{
	public:
		LogDirectory();
		~LogDirectory();
		LogDirectory(const LogDirectory &) = delete;
		LogDirectory &operator=(const LogDirectory &) = delete;

	private:
		std::filesystem::path previous;
		std::filesystem::path dir;
	};
}
