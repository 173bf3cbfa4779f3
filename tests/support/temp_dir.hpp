#pragma once

#include <filesystem>
#include <string>

namespace loamwick::test
{
	/// A new empty directory below the system's temporary directory.
	std::filesystem::path make_temp_dir(const std::string &prefix);
	/// The directory the test program was started in (before it moved to its own).
	const std::filesystem::path &original_dir();
	void set_original_dir(const std::filesystem::path &dir);

	/// A fresh directory below the test program's working directory, removed again by the
	/// destructor: for tests that build files on disk.
	class ScopedDir
	{
	public:
		explicit ScopedDir(const std::string &prefix = "case-");
		~ScopedDir();
		ScopedDir(const ScopedDir &) = delete;
		ScopedDir &operator=(const ScopedDir &) = delete;

		const std::filesystem::path &path() const { return dir; }
		/// Writes a file below the directory (creating its parent folders) and returns its path.
		std::filesystem::path write(const std::string &relative, const std::string &bytes) const;

	private:
		std::filesystem::path dir;
	};

	/// The whole contents of a file, or an empty string when it cannot be read.
	std::string read_file(const std::filesystem::path &path);
}
