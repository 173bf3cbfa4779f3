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
		/// `caption` and a whole measuring interval of the new world has been drawn. With
		/// `zoom_in` the camera is centred on the new world right after the load and brought
		/// that many wheel steps closer (the keys wait in the queue while the world loads).
		bool load(const std::string &key, const std::string &caption, int zoom_in = -1);
		/// Waits for a caption that starts with `caption`, then for `changes` more captions.
		/// The frame rate is written at the end of a loop iteration, which may have begun before
		/// the last input arrived: two changes later every frame shows that input.
		bool settle(const std::string &caption, int changes = 2);
		/// c, then the wheel `zoom_in` steps towards the world (the small world fills the window
		/// from about 28 steps in).
		void centre(int zoom_in = 0);
		/// Captures the screen into `<name>.png` beside the quality's directory; throws when the
		/// capture or its decoding fails, so a test never reads an empty picture.
		Screenshot shot(const std::string &name);
		std::string log(const std::string &file) const { return viewer.log(file); }

	private:
		std::filesystem::path shots;
		ViewerSession viewer;
	};
}
