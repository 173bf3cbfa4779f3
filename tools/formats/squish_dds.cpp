/*
 * Compresses a chain of RGBA images with libsquish and wraps the result in a DDS header. Each
 * level is cut into 4 x 4 blocks, and large levels are split by block rows among threads that
 * write to separate parts of one preallocated buffer. The finished levels are appended in the
 * order given, base level first, with nothing between them.
 */
#include "formats/squish_dds.hpp"

#include <squish.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace loamwick::formats
{
	namespace
	{
		/// Blocks below which one thread compresses the level alone: starting threads costs more.
		constexpr std::size_t blocks_per_thread = 1024;

		void compress_block_rows(const RgbaImage &level, int flags, int block_bytes, int first_row,
			int end_row, char *out)
		{
			const int width = static_cast<int>(level.width);
			const int height = static_cast<int>(level.height);
			// Rounds up, so a partial block at the edge counts as a whole one: a width of 6 gives
			// 2 columns.
			const int columns = (width + 3) / 4;
			for (int by = first_row; by < end_row; ++by)
			{
				for (int bx = 0; bx < columns; ++bx)
				{
					// A block past the edge of a small level has only the texels that exist.
					squish::u8 texels[16 * 4] = {};
					int mask = 0;
					for (int py = 0; py < 4; ++py)
					{
						for (int px = 0; px < 4; ++px)
						{
							const int x = 4 * bx + px;
							const int y = 4 * by + py;
							if (x < width && y < height)
							{
								std::copy_n(&level.pixels[(static_cast<std::size_t>(y) * width + x) * 4], 4,
									&texels[(4 * py + px) * 4]);
								// Bit 4 * py + px tells squish that the texel counts. In the
								// right-hand block of a 6 x 4 level only px 0 and 1 exist, so the
								// mask is 0x3333 and the zeroed texels don't affect the colours.
								mask |= 1 << (4 * py + px);
							}
						}
					}
					squish::CompressMasked(texels, mask, out + (static_cast<std::size_t>(by) * columns + bx) * block_bytes,
						flags);
				}
			}
		}

		/// What squish::CompressImage does, without its OpenMP team: on a busy machine that team
		/// spins for longer than the small textures of a tile set take to compress.
		std::string compress_level(const RgbaImage &level, int flags)
		{
			const int width = static_cast<int>(level.width);
			const int height = static_cast<int>(level.height);
			const int block_bytes = (flags & squish::kDxt1) != 0 ? 8 : 16;
			const int rows = (height + 3) / 4;
			const std::size_t blocks = static_cast<std::size_t>((width + 3) / 4) * rows;
			std::string out(static_cast<std::size_t>(squish::GetStorageRequirements(width, height, flags)), '\0');
			// A 512 x 512 level has 16384 blocks and asks for up to 16 threads. The lower bound of
			// 1 covers small levels and a hardware_concurrency of 0, which means unknown; the
			// upper bound gives each thread at least one row.
			const std::size_t threads = std::clamp<std::size_t>(
				std::min<std::size_t>(blocks / blocks_per_thread, std::thread::hardware_concurrency()), 1,
				static_cast<std::size_t>(rows));
			if (threads == 1)
			{
				compress_block_rows(level, flags, block_bytes, 0, rows, out.data());
				return out;
			}
			std::vector<std::jthread> workers;
			for (std::size_t t = 0; t < threads; ++t)
			{
				// Each end equals the next start, so rows are neither skipped nor shared and no
				// lock is needed: 128 rows on 6 threads split at 21, 42, 64, 85 and 106.
				const int first = static_cast<int>(rows * t / threads);
				const int end = static_cast<int>(rows * (t + 1) / threads);
				workers.emplace_back(
					[&, first, end] { compress_block_rows(level, flags, block_bytes, first, end, out.data()); });
			}
			// Destroying a jthread joins it. This must happen before the return, as the workers
			// still write to `out`.
			workers.clear();
			return out;
		}
	}

	DdsFile make_squish_dds(bool dxt5, const std::vector<RgbaImage> &levels)
	{
		if (levels.empty() || levels[0].width == 0 || levels[0].height == 0)
		{
			throw std::invalid_argument("A DDS file needs a base level of at least 1 x 1 texels.");
		}
		const DdsPixelFormat format = dxt5 ? DdsPixelFormat::dxt5() : DdsPixelFormat::dxt1();
		const int flags = (dxt5 ? squish::kDxt5 | squish::kWeightColourByAlpha : squish::kDxt1) |
			squish::kColourIterativeClusterFit;

		DdsFile file;
		DdsHeader &header = file.header;
		header.width = levels[0].width;
		header.height = levels[0].height;
		header.pixel_format_flags = format.flags;
		header.fourcc = format.fourcc;
		header.flags |= dds::linear_size;
		// Covers the base level alone, not the whole chain.
		header.pitch_or_linear_size = static_cast<std::uint32_t>(squish::GetStorageRequirements(
			static_cast<int>(header.width), static_cast<int>(header.height), flags));
		if (levels.size() > 1)
		{
			header.flags |= dds::mipmap_count;
			header.caps |= dds::mipmap | dds::complex;
			header.mipmap_count = static_cast<std::uint32_t>(levels.size() - 1);
		}
		for (const RgbaImage &level : levels)
		{
			file.data += compress_level(level, flags);
		}
		return file;
	}
}
