#include "e2e/harness/demo_viewer.hpp"

namespace loamwick::e2e
{
	DemoViewer::DemoViewer(const std::filesystem::path &world, const std::string &quality,
		const VirtualDisplay &display, const EnvironmentChanges &extra)
		: shots(world), viewer(world / quality, &display, extra)
	{
	}

	bool DemoViewer::settle(const std::string &caption)
	{
		std::string seen;
		const bool arrived = viewer.wait_for_caption(
			[&](const std::string &text) {
				seen = text;
				return text.starts_with(caption);
			},
			60s);
		if (!arrived)
		{
			return false;
		}
		// The caption changes again after the next measured interval: frames have been drawn.
		return viewer.wait_for_caption([&](const std::string &text) { return text != seen; }, 30s);
	}

	bool DemoViewer::load(const std::string &key, const std::string &caption)
	{
		viewer.press_key(key);
		return settle(caption);
	}

	Screenshot DemoViewer::shot(const std::string &name)
	{
		const auto png = shots / (name + ".png");
		viewer.capture_screen(png);
		return Screenshot(png);
	}
}
