/*
 * Reads the back buffer into memory and writes it as a PPM file, turning the rows over on the way.
 */
#include "screenshot.hpp"

#include <GL/gl.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace loamwick::bench
{
	void write_screenshot(const std::string &path, int width, int height)
	{
		const auto row = static_cast<std::size_t>(width) * 3;
		std::vector<std::uint8_t> pixels(row * static_cast<std::size_t>(height));
		// The default alignment of 4 would pad rows: at width 1022 a row's 3066 bytes would take
		// 3068 and overrun the buffer.
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glReadBuffer(GL_BACK);
		glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
		std::ofstream file(path, std::ios::binary);
		file << "P6\n" << width << " " << height << "\n255\n";
		// OpenGL's rows run bottom-up.
		for (int y = height - 1; y >= 0; --y)
		{
			file.write(reinterpret_cast<const char *>(pixels.data() + row * y),
				static_cast<std::streamsize>(row));
		}
		// Stream errors stick, so this also catches a failed open.
		if (!file)
		{
			throw std::runtime_error("can't write the screenshot '" + path + "'");
		}
	}
}
