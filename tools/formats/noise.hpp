#pragma once

#include <cstdint>

namespace loamwick::formats
{
	/// A small deterministic generator: the same seed gives the same world on every machine
	/// (the standard distributions are free to differ between library versions).
	class Random
	{
	public:
		explicit Random(std::uint64_t seed) : state(seed) {}

		std::uint64_t next();
		/// In [0, 1).
		float uniform();
		/// In [low, high).
		float uniform(float low, float high);
		/// In [0, count).
		std::uint32_t below(std::uint32_t count);
		bool chance(float probability) { return uniform() < probability; }

	private:
		std::uint64_t state;
	};

	/// Value noise in [0, 1] on a lattice of `period` cells per unit that wraps round, so that
	/// a texture painted over u, v in [0, 1) tiles seamlessly.
	float tiled_noise(float u, float v, std::uint32_t period, std::uint32_t seed);
	/// Octaves of tiled noise, each with twice the period and half the weight; in [0, 1].
	float tiled_fractal(float u, float v, std::uint32_t period, std::uint32_t octaves,
		std::uint32_t seed);
	/// Value noise in [0, 1] over the plane, one lattice cell per unit.
	float plane_noise(float x, float y, std::uint32_t seed);
	float plane_fractal(float x, float y, std::uint32_t octaves, std::uint32_t seed);

	float clamp01(float v);
	float smoothstep(float edge0, float edge1, float v);
	float mix(float a, float b, float t);
}
