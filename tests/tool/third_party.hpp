#pragma once

// Real files made by others, for the importers' tests: taken from Debian packages, never kept in
// the sources. Each package is downloaded and extracted once per build tree; the tests only read
// the extracted files. Header-only, so that the end-to-end cases use it too.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace loamwick::test
{
	inline int run_quietly(const std::string &command)
	{
		const int status = std::system((command + " >/dev/null 2>&1").c_str());
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	namespace detail
	{
		/// Holds the cache's lock of one package while it lives: test programs running at once
		/// take turns at downloading and extracting it.
		class PackageLock
		{
		public:
			explicit PackageLock(const std::filesystem::path &file)
				: descriptor(::open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644))
			{
				held = descriptor >= 0 && ::flock(descriptor, LOCK_EX) == 0;
			}
			~PackageLock()
			{
				if (descriptor >= 0)
				{
					::close(descriptor);
				}
			}
			PackageLock(const PackageLock &) = delete;
			PackageLock &operator=(const PackageLock &) = delete;

			bool is_held() const { return held; }

		private:
			int descriptor;
			bool held = false;
		};

		inline std::filesystem::path find_deb(const std::filesystem::path &cache, const std::string &package)
		{
			for (const auto &entry : std::filesystem::directory_iterator(cache))
			{
				const std::string name = entry.path().filename().string();
				if (name.starts_with(package + "_") && name.ends_with(".deb"))
				{
					return entry.path();
				}
			}
			return {};
		}

		/// The package's .deb in the cache, downloaded by apt-get when missing; empty when it
		/// cannot be had.
		inline std::filesystem::path download(const std::filesystem::path &cache, const std::string &package)
		{
			if (auto deb = find_deb(cache, package); !deb.empty())
			{
				return deb;
			}
			// Into a folder of its own first, so that a broken download leaves no .deb behind.
			const auto folder = cache / (package + ".download");
			std::filesystem::remove_all(folder);
			std::filesystem::create_directories(folder);
			const int result = run_quietly("cd '" + folder.string() + "' && apt-get download " + package);
			for (const auto &entry : std::filesystem::directory_iterator(folder))
			{
				if (result == 0 && entry.path().extension() == ".deb")
				{
					std::filesystem::rename(entry.path(), cache / entry.path().filename());
				}
			}
			std::filesystem::remove_all(folder);
			return find_deb(cache, package);
		}
	}

	/// The root of the package's file tree, extracted (dpkg -x) into the build tree's cache on
	/// first use; empty, after failing the test, when it cannot be had.
	inline std::filesystem::path extracted_package(const std::string &package)
	{
		const std::filesystem::path cache = LOAMWICK_THIRD_PARTY_DIR;
		std::filesystem::create_directories(cache);
		const detail::PackageLock lock(cache / (package + ".lock"));
		if (!lock.is_held())
		{
			ADD_FAILURE() << "cannot lock the package cache " << cache;
			return {};
		}
		const auto root = cache / package;
		if (std::filesystem::exists(root))
		{
			return root;
		}
		const auto deb = detail::download(cache, package);
		if (deb.empty())
		{
			ADD_FAILURE() << "cannot download the Debian package '" << package << "' (apt-get download "
						  << package << "): the importers' tests take their third-party files from it. "
						  << "Put its .deb into " << cache << " to run offline.";
			return {};
		}
		// Extracted beside the root and renamed, so that a cut extraction is never taken as done.
		const auto partial = cache / (package + ".partial");
		std::filesystem::remove_all(partial);
		if (run_quietly("dpkg -x '" + deb.string() + "' '" + partial.string() + "'") != 0)
		{
			std::filesystem::remove_all(partial);
			ADD_FAILURE() << "dpkg -x could not extract " << deb;
			return {};
		}
		std::filesystem::rename(partial, root);
		return root;
	}

	/// assimp-testmodels: its models folder.
	inline std::filesystem::path assimp_models()
	{
		const auto root = extracted_package("assimp-testmodels");
		return root.empty() ? root : root / "usr/share/assimp/models";
	}

	/// tiled: the examples folder of its documentation.
	inline std::filesystem::path tiled_examples()
	{
		const auto root = extracted_package("tiled");
		return root.empty() ? root : root / "usr/share/doc/tiled/examples";
	}
}
