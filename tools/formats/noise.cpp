/*
 * Supplies seeded random numbers and value noise. The noise hashes the corners of a lattice cell
 * to fixed values and blends them smoothly, with no stored table, so a point's value depends only
 * on its arguments. The tiled and plane variants share one routine and differ in whether lattice
 * coordinates wrap; the fractal variants sum octaves of it.
 */
#include "formats/noise.hpp"

#include <cmath>

namespace loamwick::formats
{
	std::uint64_t Random::next()
	{
		// splitmix64
		std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
		z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
		z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
		return z ^ (z >> 31);
	}

	float Random::uniform()
	{
		// The top 24 bits fit a float exactly, so the largest result is 1 - 2^-24 and rounding
		// can't reach 1.
		return static_cast<float>(next() >> 40) / static_cast<float>(1u << 24);
	}

	float Random::uniform(float low, float high)
	{
		return low + (high - low) * uniform();
	}

	std::uint32_t Random::below(std::uint32_t count)
	{
		// A count of 0 returns 0 without advancing the state.
		return count == 0 ? 0 : static_cast<std::uint32_t>(next() % count);
	}

	namespace
	{
		float lattice(std::int64_t x, std::int64_t y, std::uint32_t seed)
		{
			std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^
				static_cast<std::uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
			h ^= h >> 13;
			h *= 0x5BD1E995u;
			h ^= h >> 15;
			return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
		}

		float fade(float t)
		{
			return t * t * (3.0f - 2.0f * t);
		}

		std::int64_t wrap(std::int64_t i, std::int64_t period)
		{
			const std::int64_t r = i % period;
			// The remainder of a negative number is negative in C++: with period 4, -1 gives -1
			// and is moved up to 3.
			return r < 0 ? r + period : r;
		}

		float noise(float x, float y, std::int64_t period, std::uint32_t seed)
		{
			// A cast alone would truncate towards zero; floor puts -0.3 in cell -1, at 0.7 of its
			// width.
			const float fx = std::floor(x);
			const float fy = std::floor(y);
			const auto ix = static_cast<std::int64_t>(fx);
			const auto iy = static_cast<std::int64_t>(fy);
			const float tx = fade(x - fx);
			const float ty = fade(y - fy);
			auto at = [&](std::int64_t i, std::int64_t j) {
				// A period of 0 means no wrapping; otherwise the corner at `period` is the one at
				// 0, which joins the edges.
				return period > 0 ? lattice(wrap(i, period), wrap(j, period), seed)
								  : lattice(i, j, seed);
			};
			const float a = mix(at(ix, iy), at(ix + 1, iy), tx);
			const float b = mix(at(ix, iy + 1), at(ix + 1, iy + 1), tx);
			return mix(a, b, ty);
		}
	}

	float tiled_noise(float u, float v, std::uint32_t period, std::uint32_t seed)
	{
		return noise(u * static_cast<float>(period), v * static_cast<float>(period), period, seed);
	}

	float tiled_fractal(float u, float v, std::uint32_t period, std::uint32_t octaves,
		std::uint32_t seed)
	{
		float sum = 0.0f;
		float weight = 0.5f;
		float total = 0.0f;
		for (std::uint32_t i = 0; i < octaves; ++i)
		{
			sum += weight * tiled_noise(u, v, period << i, seed + i * 101u);
			total += weight;
			weight *= 0.5f;
		}
		// Dividing by the weights used (0.875 for three octaves) keeps the range at [0, 1];
		// octaves must be at least 1.
		return sum / total;
	}

	float plane_noise(float x, float y, std::uint32_t seed)
	{
		return noise(x, y, 0, seed);
	}

	float plane_fractal(float x, float y, std::uint32_t octaves, std::uint32_t seed)
	{
		float sum = 0.0f;
		float weight = 0.5f;
		float total = 0.0f;
		float scale = 1.0f;
		for (std::uint32_t i = 0; i < octaves; ++i)
		{
			sum += weight * plane_noise(x * scale, y * scale, seed + i * 101u);
			total += weight;
			weight *= 0.5f;
			scale *= 2.0f;
		}
		return sum / total;
	}

	float clamp01(float v)
	{
		return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
	}

	float smoothstep(float edge0, float edge1, float v)
	{
		// The edges must differ. With edge0 above edge1 the ramp falls as v grows.
		const float t = clamp01((v - edge0) / (edge1 - edge0));
		return t * t * (3.0f - 2.0f * t);
	}

	float mix(float a, float b, float t)
	{
		return a + (b - a) * t;
	}
}
