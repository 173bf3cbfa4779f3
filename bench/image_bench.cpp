// Loading a 2048 × 2048 DDS with all its mipmap levels, against reading the same bytes raw, and
// decoding a PNG of the same picture through SDL_image straight from its data source.
#include "formats/dds_writer.hpp"
#include "formats/image_writers.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/image/dds_image.hpp"
#include "loamwick/image/sdl_image.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
	using loamwick::formats::DdsPixelFormat;

	// Fills all four channels with slow gradients. With x and y at most 2047, x / 8 ends at 255
	// and (x + y) / 16 at 4094 / 16 = 255, so no channel wraps round at this size; a larger
	// picture would need other divisors.
	loamwick::formats::RgbaImage picture()
	{
		loamwick::formats::RgbaImage image(2048, 2048);
		for (std::uint32_t y = 0; y < image.height; ++y)
		{
			for (std::uint32_t x = 0; x < image.width; ++x)
			{
				std::uint8_t *p = image.at(x, y);
				p[0] = static_cast<std::uint8_t>(x / 8);
				p[1] = static_cast<std::uint8_t>(y / 8);
				p[2] = static_cast<std::uint8_t>((x + y) / 16);
				p[3] = static_cast<std::uint8_t>(255 - x / 8);
			}
		}
		return image;
	}

	// The static local is built on the first call and then shared, so the DDS benchmarks all
	// encode the same levels and pay for the mipmap chain once. The reference stays valid until
	// the program ends.
	const std::vector<loamwick::formats::RgbaImage> &chain()
	{
		static const auto levels = loamwick::formats::mip_chain(picture());
		return levels;
	}

	// Encodes the whole file anew on each call, which is why the callers do it before their timed
	// loop.
	std::shared_ptr<loamwick::DataSource> source_for(const DdsPixelFormat &format)
	{
		const std::string bytes = loamwick::formats::make_dds(format, chain()).bytes();
		return std::make_shared<loamwick::MemorySource>(L"bench.dds", L"", std::string_view(bytes));
	}

	void load_dds(benchmark::State &state, const DdsPixelFormat &format,
		loamwick::TextureFormatType requested, bool decode_s3tc = false)
	{
		const auto source = source_for(format);
		for (auto _ : state)
		{
			// The iterations share one source, and the previous one has moved its position, so it
			// goes back to the first byte.
			source->set_position(0);
			loamwick::DdsImage image(source, loamwick::ImageRequest{requested, decode_s3tc});
			// Makes the result count as used, so that the compiler cannot drop work whose outcome
			// nobody reads.
			benchmark::DoNotOptimize(image.get_data(0));
		}
		// Counts bytes of the file, not of decoded pixels, so the rate compares directly with
		// read_raw on the same format. The cast comes first to multiply in 64 bits: at about 22 MB
		// for the uncompressed file, 200 iterations already exceed 32 bits.
		state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * source->get_size());
	}

	void read_raw(benchmark::State &state, const DdsPixelFormat &format)
	{
		const auto source = source_for(format);
		for (auto _ : state)
		{
			source->set_position(0);
			// Leaves the buffer uninitialised, so the baseline includes an allocation per
			// iteration but no zero-filling.
			auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(source->get_size());
			source->read(bytes.get(), source->get_size());
			benchmark::DoNotOptimize(bytes.get());
		}
		state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * source->get_size());
	}

	void BM_DdsUncompressed(benchmark::State &state)
	{
		load_dds(state, DdsPixelFormat::a8r8g8b8(), loamwick::TextureFormatType::rgba8);
	}

	void BM_RawUncompressed(benchmark::State &state)
	{
		read_raw(state, DdsPixelFormat::a8r8g8b8());
	}

	void BM_DdsDxt5(benchmark::State &state)
	{
		load_dds(state, DdsPixelFormat::dxt5(), loamwick::TextureFormatType::rgba_dxt5);
	}

	void BM_RawDxt5(benchmark::State &state)
	{
		read_raw(state, DdsPixelFormat::dxt5());
	}

	void BM_DdsAti2Decoded(benchmark::State &state)
	{
		load_dds(state, DdsPixelFormat::ati2(), loamwick::TextureFormatType::rgba8);
	}

	void BM_RawAti2(benchmark::State &state)
	{
		read_raw(state, DdsPixelFormat::ati2());
	}

	// What a DXT5 texture costs when S3TC is missing and its blocks are decoded on the CPU.
	void BM_DdsDxt5Decoded(benchmark::State &state)
	{
		// Just the last flag differs from BM_DdsDxt5, so the gap between the two results is the
		// price of decoding.
		load_dds(state, DdsPixelFormat::dxt5(), loamwick::TextureFormatType::rgba_dxt5, true);
	}

	/// A memory source that remembers the largest read: the most a decoder holds of the file
	/// beside the source itself.
	class RecordingSource : public loamwick::MemorySource
	{
	public:
		explicit RecordingSource(const std::string &bytes)
			: MemorySource(L"bench.png", L"", std::string_view(bytes))
		{
		}

		std::uint32_t read(void *buffer, std::uint32_t size) override
		{
			// Notes the size asked for, not the size delivered, and never resets it, so the value
			// covers every iteration of one run.
			largest = std::max(largest, size);
			return MemorySource::read(buffer, size);
		}

		std::uint32_t largest = 0;
	};

	void BM_SdlPng(benchmark::State &state)
	{
		// Encoding happens once, outside the timing. The PNG holds the full-size picture alone,
		// without the smaller levels of the DDS files.
		const auto source = std::make_shared<RecordingSource>(loamwick::formats::encode_png(picture()));
		for (auto _ : state)
		{
			source->set_position(0);
			loamwick::SdlImage image(source);
			benchmark::DoNotOptimize(image.get_data(0));
		}
		state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * source->get_size());
		state.counters["file_bytes"] = source->get_size();
		// Near file_bytes, this means that the decoder fetched the file in one piece; a small
		// value means that it streamed it.
		state.counters["largest_read_bytes"] = source->largest;
	}
}

// The first six stand in pairs, a load followed by the raw read of the same file, so the output
// shows each beside its baseline.
BENCHMARK(BM_DdsUncompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawUncompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdsDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdsAti2Decoded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawAti2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdsDxt5Decoded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlPng)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
