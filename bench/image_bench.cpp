// Loading a 2048 × 2048 DDS with all its mipmap levels, against reading the same bytes raw.
#include "formats/dds_writer.hpp"
#include "loamwick/fs/data_source.hpp"
#include "loamwick/image/dds_image.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
	using loamwick::formats::DdsPixelFormat;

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

	const std::vector<loamwick::formats::RgbaImage> &chain()
	{
		static const auto levels = loamwick::formats::mip_chain(picture());
		return levels;
	}

	std::shared_ptr<loamwick::DataSource> source_for(const DdsPixelFormat &format)
	{
		const std::string bytes = loamwick::formats::make_dds(format, chain()).bytes();
		return std::make_shared<loamwick::MemorySource>(L"bench.dds", L"", std::string_view(bytes));
	}

	void load_dds(benchmark::State &state, const DdsPixelFormat &format,
		loamwick::TextureFormatType requested)
	{
		const auto source = source_for(format);
		for (auto _ : state)
		{
			source->set_position(0);
			loamwick::DdsImage image(source, requested);
			benchmark::DoNotOptimize(image.get_data(0));
		}
		state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * source->get_size());
	}

	void read_raw(benchmark::State &state, const DdsPixelFormat &format)
	{
		const auto source = source_for(format);
		for (auto _ : state)
		{
			source->set_position(0);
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
}

BENCHMARK(BM_DdsUncompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawUncompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdsDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdsAti2Decoded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawAti2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
