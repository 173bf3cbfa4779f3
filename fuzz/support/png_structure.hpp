#pragma once

#include <cstdint>
#include <span>

namespace loamwick::fuzz
{
	/// Shows libFuzzer the chunk structure of a PNG file. SDL_image and libpng are not
	/// instrumented, so without this a file that libpng reads to its end and one that it refuses
	/// at the first chunk look the same to the fuzzer. Each chunk counts, in counters of their
	/// own, its type; whether its length fits the file, runs past its end or leaves too little for
	/// the CRC; whether that CRC is right; and the type of the chunk before it.
	void observe_png_chunks(std::span<const std::uint8_t> file);
}
