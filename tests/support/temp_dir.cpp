/*
 * Creates and removes directories for tests, and writes and reads the files in them. The starting
 * directory is remembered in a function-local static, which takes the current directory on first
 * use until set_original_dir replaces it.
 */
#include "support/temp_dir.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace loamwick::test
{
	namespace
	{
		std::filesystem::path &original()
		{
			static std::filesystem::path dir = std::filesystem::current_path();
			return dir;
		}
	}

	std::filesystem::path make_temp_dir(const std::string &prefix)
	{
		std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
		// mkdtemp overwrites the six X characters in place, so afterwards the pattern holds the
		// real path.
		if (mkdtemp(pattern.data()) == nullptr)
		{
			throw std::runtime_error("mkdtemp failed for " + pattern);
		}
		return pattern;
	}

	const std::filesystem::path &original_dir() { return original(); }
	void set_original_dir(const std::filesystem::path &dir) { original() = dir; }

	ScopedDir::ScopedDir(const std::string &prefix)
	{
		static std::atomic<int> counter{0};
		dir = std::filesystem::current_path() / (prefix + std::to_string(counter++));
		// The counter restarts at 0 in each process, so a directory such as case-0 may remain from
		// an earlier run.
		std::filesystem::remove_all(dir);
		std::filesystem::create_directories(dir);
	}

	ScopedDir::~ScopedDir()
	{
		// The error code overload keeps a failed removal from throwing out of the destructor.
		std::error_code ignored;
		std::filesystem::remove_all(dir, ignored);
	}

	std::filesystem::path ScopedDir::write(const std::string &relative, const std::string &bytes) const
	{
		const auto target = dir / relative;
		std::filesystem::create_directories(target.parent_path());
		std::ofstream out(target, std::ios::binary | std::ios::trunc);
		out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
		return target;
	}

	std::string read_file(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		std::ostringstream content;
		content << in.rdbuf();
		return content.str();
	}
}
