#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace loamwick::e2e
{
	/// A screen capture decoded to 8-bit RGB, row 0 at the top.
	class Screenshot
	{
	public:
		/// Decodes a PNG file; an unreadable file gives an empty picture.
		explicit Screenshot(const std::filesystem::path &png);

		int width() const { return w; }
		int height() const { return h; }
		bool empty() const { return pixels.empty(); }
		/// Perceived brightness, 0 to 255.
		float luminance(int x, int y) const;

		/// Share of pixels whose colour differs by more than `tolerance` in some channel; 1 when
		/// the sizes differ.
		float difference(const Screenshot &other, int tolerance = 12) const;

	private:
		int w = 0;
		int h = 0;
		std::vector<std::uint8_t> pixels;
	};
}
