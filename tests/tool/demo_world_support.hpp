#pragma once

#include "loamwick/resource/resource_context.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace loamwick::test
{
	/// The demo worlds the build writes (the full one and the small one for tests).
	std::filesystem::path built_demo_world();
	std::filesystem::path built_small_demo_world();

	/// Moves the process into a directory for the object's lifetime: the archives of a demo
	/// configuration are paths relative to its working directory. The engine's log files stay
	/// where they were.
	class WorkingDirectory
	{
	public:
		explicit WorkingDirectory(const std::filesystem::path &dir);
		~WorkingDirectory();
		WorkingDirectory(const WorkingDirectory &) = delete;
		WorkingDirectory &operator=(const WorkingDirectory &) = delete;

		const std::filesystem::path &get_previous() const { return previous; }

	private:
		std::filesystem::path previous;
	};

	/// A resource context with all five managers, configured from a quality's config.xml of a
	/// demo world (the process stays in that quality's directory while it lives).
	class DemoResources
	{
	public:
		DemoResources(const std::filesystem::path &world, const std::string &quality);
		~DemoResources();

		ResourceContext &context() { return *resources; }
		/// One of the engine's log files ("warnings.log", ...).
		std::string log(const std::string &file) const;

	private:
		WorkingDirectory directory;
		std::unique_ptr<ResourceContext> resources;
	};
}
