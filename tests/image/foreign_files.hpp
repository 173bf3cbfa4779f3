#pragma once

#include "support/temp_dir.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace loamwick::test
{
	/// ImageMagick by its absolute path: another convert may come first on the path.
	inline const std::string magick = "/usr/bin/convert";

	/// A directory in which real tools make the files a test reads, and decode them.
	class ToolDir
	{
	public:
		ToolDir();

		const std::filesystem::path &path() const { return dir.path(); }
		std::filesystem::path write(const std::string &file, const std::string &bytes) const
		{
			return dir.write(file, bytes);
		}
		std::string read(const std::string &file) const;

		/// Runs a shell command in the directory; a failure of the test names the command and
		/// the tool's output.
		bool run(const std::string &command) const;
		/// ImageMagick's own decoding of a file: 8-bit RGBA texels, top row of the file first.
		std::vector<std::uint8_t> magick_rgba(const std::string &file) const;

	private:
		ScopedDir dir{"tools-"};
	};

	/// Runs `action` in a child process and waits at most `limit` for its result, so that a
	/// test of a decoder that never ends fails instead of hanging. nullopt when the child had to
	/// be killed (or died). The child's standard error is discarded.
	std::optional<std::string> run_with_watchdog(const std::function<std::string()> &action,
		std::chrono::seconds limit);
}
