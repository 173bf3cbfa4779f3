#pragma once

#include "e2e/harness/demo_world.hpp"
#include "e2e/harness/screenshot.hpp"
#include "e2e/harness/viewer_session.hpp"

#include <filesystem>
#include <string>

namespace loamwick::e2e
{
	/// The viewer on a copy of a demo world, in the working directory of one quality.
	class DemoViewer
	{
	public:
		DemoViewer(const std::filesystem::path &world, const std::string &quality,
			const VirtualDisplay &display, const EnvironmentChanges &extra = {});

		ViewerSession &session() { return viewer; }
		/// Presses a key that loads a world (F1, F2, F3) and waits until the caption starts with
		/// `caption` and a frame of the new world has been shown (the next measuring interval).
		bool load(const std::string &key, const std::string &caption);
		/// Waits for a caption that starts with `caption` and one frame rate later.
		bool settle(const std::string &caption);
		/// Captures the screen into `<name>.png` beside the quality's directory.
		Screenshot shot(const std::string &name);
		std::string log(const std::string &file) const { return viewer.log(file); }

	private:
		std::filesystem::path shots;
		ViewerSession viewer;
	};
}
