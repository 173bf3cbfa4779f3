/*
 * Drives the viewer with keys, wheel steps and window captions, and takes pictures of the screen.
 * A load presses the key, optionally centres and zooms, then settles: it waits for the expected
 * caption and counts further caption changes as a sign of newer frames. The session must have
 * found its window first, since captions are read from it.
 */
#include "e2e/harness/demo_viewer.hpp"

#include <stdexcept>

namespace loamwick::e2e
{
	DemoViewer::DemoViewer(const std::filesystem::path &world, const std::string &quality,
		const VirtualDisplay &display, const EnvironmentChanges &extra)
		: shots(world), viewer(world / quality, &display, extra)
	{
	}

	bool DemoViewer::settle(const std::string &caption, int changes)
	{
		std::string seen;
		auto arrived = [&](const std::string &text) {
			seen = text;
			return text.starts_with(caption);
		};
		if (!viewer.wait_for_caption(arrived, 60s))
		{
			return false;
		}
		for (int i = 0; i < changes; ++i)
		{
			auto changed = [&](const std::string &text) {
				if (text == seen)
				{
					return false;
				}
				// Each change is measured against the caption before it, so A, B, A counts as two;
				// the prefix is not checked again.
				seen = text;
				return true;
			};
			if (!viewer.wait_for_caption(changed, 30s))
			{
				return false;
			}
		}
		return true;
	}

	bool DemoViewer::load(const std::string &key, const std::string &caption, int zoom_in)
	{
		// The caption before the load may read the same; the load's own caption update is one
		// more change before the new world's frames.
		viewer.press_key(key);
		// Zero still centres the camera; only a negative value leaves it alone.
		if (zoom_in >= 0)
		{
			centre(zoom_in);
		}
		return settle(caption, 3);
	}

	void DemoViewer::centre(int zoom_in)
	{
		viewer.press_key("c");
		for (int i = 0; i < zoom_in; ++i)
		{
			// X11 reports a wheel step forward as a click of button 4.
			viewer.click(4);
		}
	}

	Screenshot DemoViewer::shot(const std::string &name)
	{
		const auto png = shots / (name + ".png");
		if (!viewer.capture_screen(png))
		{
			throw std::runtime_error("could not capture the screen for '" + name + "'");
		}
		Screenshot picture(png);
		if (picture.empty())
		{
			throw std::runtime_error("could not read the screen capture '" + png.string() + "'");
		}
		return picture;
	}
}
