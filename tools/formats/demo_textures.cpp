/*
 * Computes the demo world's pictures texel by texel. The painter hands the centre of each texel,
 * as (u, v) between 0 and 1, to a callable and stores the colour it returns as four bytes. Each
 * picture is one such callable: it samples seeded noise, blends fixed colours by it and darkens
 * the result. The skies run the same painter once per cube face and first turn (s, t) into a
 * direction, so that faces meeting at an edge agree on the colour there. Nothing is kept between
 * calls.
 */
#include "formats/demo_textures.hpp"

#include "formats/noise.hpp"

#include <cmath>
#include <functional>

namespace loamwick::formats::demo
{
	namespace
	{
		// Channels run from 0 to 1 but are not held to that range until they become bytes, so a
		// blend may overshoot on the way. Alpha starts at 1, which makes every colour written with
		// three values opaque.
		struct Colour
		{
			float r = 0.0f;
			float g = 0.0f;
			float b = 0.0f;
			float a = 1.0f;
		};

		Colour lerp(const Colour &x, const Colour &y, float t)
		{
			return {mix(x.r, y.r, t), mix(x.g, y.g, t), mix(x.b, y.b, t), mix(x.a, y.a, t)};
		}

		// Alpha stays as it is, so darkening a texel never changes whether an alpha test cuts it
		// out.
		Colour scaled(const Colour &c, float s)
		{
			return {c.r * s, c.g * s, c.b * s, c.a};
		}

		// Clamping comes before the cast, because a brightened channel can exceed 1 and would
		// otherwise wrap to a dark byte. Halves round up: 0.5 becomes 127.5 and is stored as 128.
		std::uint8_t byte(float v)
		{
			return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f));
		}

		RgbaImage paint(std::uint32_t width, std::uint32_t height,
			const std::function<Colour(float, float)> &colour_at)
		{
			RgbaImage image(width, height);
			for (std::uint32_t y = 0; y < height; ++y)
			{
				for (std::uint32_t x = 0; x < width; ++x)
				{
					// Sampling at the texel's centre keeps u and v off 0 and 1: a width of 4 gives
					// 0.125, 0.375, 0.625 and 0.875. The steps are even across the wrap too, which
					// a tiled picture needs.
					const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
					const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
					const Colour c = colour_at(u, v);
					std::uint8_t *p = image.at(x, y);
					p[0] = byte(c.r);
					p[1] = byte(c.g);
					p[2] = byte(c.b);
					p[3] = byte(c.a);
				}
			}
			return image;
		}

		RgbaImage paint(std::uint32_t size, const std::function<Colour(float, float)> &colour_at)
		{
			return paint(size, size, colour_at);
		}

		float fract(float v)
		{
			return v - std::floor(v);
		}

		// Blades of grass: fine streaks over patchy colour.
		Colour grass_at(float u, float v, std::uint32_t seed)
		{
			const float patches = tiled_fractal(u, v, 4, 4, seed);
			// The weights add up to 1, so the blend stays in the range of the noise itself.
			const float blades = tiled_noise(u * 1.0f, v, 96, seed + 7) * 0.6f +
				tiled_noise(u, v, 48, seed + 9) * 0.4f;
			const Colour dark{0.17f, 0.33f, 0.09f};
			const Colour light{0.42f, 0.62f, 0.20f};
			// Stretches the contrast: patches below about 0.12 are fully dark and those above
			// about 0.88 fully light.
			Colour c = lerp(dark, light, clamp01(patches * 1.3f - 0.15f));
			return scaled(c, 0.78f + 0.4f * blades);
		}
	}

	RgbaImage grass_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) { return grass_at(u, v, 11); });
	}

	RgbaImage meadow_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			Colour c = grass_at(u, v, 23);
			c = lerp(c, Colour{0.55f, 0.66f, 0.22f}, 0.25f);
			const float flower = tiled_noise(u, v, 64, 31);
			// Varies far more slowly than the flower noise (8 against 64), so flowers near each
			// other tend to share a colour.
			const float kind = tiled_noise(u, v, 8, 37);
			if (flower > 0.86f)
			{
				const Colour petal = kind < 0.35f ? Colour{0.95f, 0.92f, 0.85f}
					: (kind < 0.7f ? Colour{0.97f, 0.82f, 0.15f} : Colour{0.72f, 0.35f, 0.85f});
				// The blend starts at the same 0.86 that admits a flower, so petals begin at
				// weight 0 and have no hard rim; at 0.895 the weight is one half.
				c = lerp(c, petal, smoothstep(0.86f, 0.93f, flower));
			}
			return c;
		});
	}

	RgbaImage dirt_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			const float n = tiled_fractal(u, v, 8, 5, 41);
			const float pebbles = tiled_noise(u, v, 64, 43);
			Colour c = lerp(Colour{0.33f, 0.24f, 0.15f}, Colour{0.55f, 0.43f, 0.29f}, n);
			if (pebbles > 0.8f)
			{
				c = lerp(c, Colour{0.62f, 0.58f, 0.52f}, smoothstep(0.8f, 0.9f, pebbles));
			}
			return c;
		});
	}

	RgbaImage sand_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			const float n = tiled_fractal(u, v, 8, 5, 51);
			// Six whole waves fit into v from 0 to 1, so the ripples meet at the wrap. The noise
			// shifts their phase by up to one and a half waves, which bends them.
			const float ripples = 0.5f + 0.5f * std::sin((v * 6.0f + n * 1.5f) * 6.2831853f);
			const Colour c = lerp(Colour{0.70f, 0.62f, 0.43f}, Colour{0.86f, 0.79f, 0.58f}, n);
			return scaled(c, 0.92f + 0.1f * ripples);
		});
	}

	RgbaImage paving_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			const float su = u * 3.0f;
			// Every odd column moves up by half a slab: the three columns shift by 0, 0.5 and 0.
			const float sv = v * 3.0f + (static_cast<int>(su) % 2) * 0.5f;
			// Distance to the nearer edge of the slab: 0.1 and 0.9 both give 0.1.
			const float gu = std::min(fract(su), 1.0f - fract(su));
			const float gv = std::min(fract(sv), 1.0f - fract(sv));
			const float joint = smoothstep(0.02f, 0.06f, std::min(gu, gv));
			// Rounding down gives the whole slab one tone. In the shifted column sv reaches 3.5,
			// so the slab cut by the top edge samples at 3 / 3 = 1; the noise has to wrap there
			// for it to match its other half at the bottom.
			const float slab = tiled_noise(std::floor(su) / 3.0f, std::floor(sv) / 3.0f, 3, 61);
			const float grain = tiled_fractal(u, v, 16, 3, 63);
			Colour stone = lerp(Colour{0.50f, 0.48f, 0.45f}, Colour{0.68f, 0.65f, 0.60f}, slab);
			stone = scaled(stone, 0.85f + 0.3f * grain);
			return lerp(Colour{0.22f, 0.21f, 0.19f}, stone, joint);
		});
	}

	RgbaImage mud_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			const float n = tiled_fractal(u, v, 4, 5, 71);
			const float wet = smoothstep(0.55f, 0.7f, tiled_fractal(u, v, 4, 3, 73));
			Colour c = lerp(Colour{0.22f, 0.17f, 0.11f}, Colour{0.38f, 0.30f, 0.19f}, n);
			// Wet spots cover at most 70 percent, so the mud's grain still shows through them.
			return lerp(c, Colour{0.16f, 0.16f, 0.14f}, wet * 0.7f);
		});
	}

	RgbaImage marsh_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			const Colour g = grass_at(u, v, 81);
			const float wet = smoothstep(0.5f, 0.65f, tiled_fractal(u, v, 4, 4, 83));
			return lerp(lerp(g, Colour{0.30f, 0.35f, 0.15f}, 0.4f), Colour{0.18f, 0.24f, 0.22f}, wet);
		});
	}

	RgbaImage water_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			const float n = tiled_fractal(u, v, 4, 5, 91);
			const float glint = smoothstep(0.7f, 0.85f, tiled_noise(u, v, 32, 93));
			Colour c = lerp(Colour{0.05f, 0.18f, 0.30f}, Colour{0.12f, 0.34f, 0.48f}, n);
			return lerp(c, Colour{0.55f, 0.70f, 0.80f}, glint * 0.5f);
		});
	}

	RgbaImage water_normal_texture(std::uint32_t size)
	{
		// One texel, the distance to the neighbours whose heights give the slope.
		const float step = 1.0f / static_cast<float>(size);
		auto height = [](float u, float v) {
			return tiled_fractal(u, v, 8, 4, 97) + 0.3f * std::sin((u + v) * 6.2831853f * 6.0f);
		};
		return paint(size, [&](float u, float v) {
			// Central difference over two texels, with 2 as the strength. It is not divided by the
			// step, so the depth of the waves depends on the picture's size.
			const float dx = (height(u + step, v) - height(u - step, v)) * 2.0f;
			const float dy = (height(u, v + step) - height(u, v - step)) * 2.0f;
			const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
			// The normal is (-dx, -dy, 1) brought to unit length, then moved from -1 ... 1 to 0
			// ... 1: flat water is 0.5 in both channels.
			return Colour{0.5f - 0.5f * dx / len, 0.5f - 0.5f * dy / len, 0.0f, 1.0f};
		});
	}

	RgbaImage rock_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			const float n = tiled_fractal(u, v, 4, 6, 101);
			// Close to 0 along the thin lines where the noise crosses 0.5; those lines become the
			// cracks and lose up to 0.25 of their grey.
			const float cracks = std::abs(tiled_fractal(u, v, 8, 3, 103) - 0.5f);
			const float grey = 0.35f + 0.4f * n - 0.25f * (1.0f - smoothstep(0.0f, 0.04f, cracks));
			return Colour{grey, grey, grey};
		});
	}

	RgbaImage cliff_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			const float n = tiled_fractal(u, v, 4, 6, 111);
			const float strata = 0.5f + 0.5f * std::sin((v * 10.0f + n * 2.0f) * 6.2831853f);
			Colour c = lerp(Colour{0.36f, 0.33f, 0.30f}, Colour{0.62f, 0.58f, 0.52f}, n);
			return scaled(c, 0.85f + 0.2f * strata);
		});
	}

	RgbaImage plaster_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			const float n = tiled_fractal(u, v, 8, 4, 121);
			Colour c = scaled(Colour{0.86f, 0.80f, 0.68f}, 0.88f + 0.18f * n);
			// Timber frame: beams along the bottom, the top and at the corners.
			const bool beam = v < 0.06f || v > 0.94f || u < 0.04f || u > 0.96f ||
				std::abs(v - 0.5f) < 0.025f;
			// The first feature that matches wins, so the beams lie over everything else; the
			// door, which would reach v = 0, starts above the bottom beam at 0.06.
			if (beam)
			{
				return scaled(Colour{0.30f, 0.20f, 0.12f}, 0.85f + 0.3f * n);
			}
			// A door in the middle of the lower half, windows to either side and above.
			const bool door = std::abs(u - 0.5f) < 0.09f && v < 0.42f;
			if (door)
			{
				return scaled(Colour{0.38f, 0.24f, 0.13f}, 0.8f + 0.4f * tiled_noise(u, v, 64, 123));
			}
			// Four windows. Each spans 0.075 to either side of its centre, so the left ones take u
			// 0.125 to 0.275, clear of the door, which begins at 0.41.
			for (const float wu : {0.2f, 0.8f})
			{
				for (const float wv : {0.27f, 0.74f})
				{
					if (std::abs(u - wu) < 0.075f && std::abs(v - wv) < 0.09f)
					{
						const bool bar = std::abs(u - wu) < 0.008f || std::abs(v - wv) < 0.008f;
						return bar ? Colour{0.28f, 0.19f, 0.11f} : Colour{0.20f, 0.26f, 0.32f};
					}
				}
			}
			return c;
		});
	}

	RgbaImage roof_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			const float rows = v * 8.0f;
			// Odd rows move by half a tile, as on a laid roof.
			const float shift = (static_cast<int>(rows) % 2) * 0.5f;
			const float cols = u * 8.0f + shift;
			const float in_row = fract(rows);
			// In shifted rows cols reaches 8.5, so the half tile at the right edge samples at 8 /
			// 8 = 1 and relies on the noise wrapping to get the tone of its other half at the
			// left.
			const float tile = tiled_noise(std::floor(cols) / 8.0f, std::floor(rows) / 8.0f, 8, 131);
			Colour c = lerp(Colour{0.45f, 0.16f, 0.10f}, Colour{0.66f, 0.27f, 0.16f}, tile);
			// Each row brightens from 0.65 at its lower edge to 1.05 at its upper one, and the
			// jump between rows reads as an overlap.
			c = scaled(c, 0.65f + 0.4f * in_row);
			const float gap = std::min(fract(cols), 1.0f - fract(cols));
			return lerp(Colour{0.18f, 0.08f, 0.05f}, c, smoothstep(0.0f, 0.05f, gap));
		});
	}

	RgbaImage tree_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			if (u < 0.25f)
			{
				// Stretches the bark's quarter of the atlas to 0 ... 1, so that the noise and the
				// five furrows below close around a trunk.
				const float n = tiled_noise(u * 4.0f, v * 0.25f, 16, 141);
				const float furrows = 0.5f + 0.5f * std::sin(u * 4.0f * 6.2831853f * 5.0f + n * 3.0f);
				return scaled(Colour{0.33f, 0.23f, 0.15f}, 0.6f + 0.45f * furrows);
			}
			if (u < 0.5f)
			{
				const float n = tiled_fractal(u, v, 32, 3, 143);
				return scaled(Colour{0.10f, 0.27f, 0.13f}, 0.65f + 0.6f * n);
			}
			const float leaves = tiled_fractal(u, v, 16, 4, 147);
			const float sprigs = tiled_noise(u * 4.0f, v, 24, 151);
			Colour c = lerp(Colour{0.13f, 0.34f, 0.08f}, Colour{0.38f, 0.58f, 0.16f}, leaves);
			if (u >= 0.75f)
			{
				// Fronds: upright blades that thin out towards the top, with gaps between.
				const float width = 0.55f * (1.0f - v);
				// Alpha is 1 or 0, nothing between, which suits an alpha test. With leaves at 0.5
				// a texel is kept below 0.6 at the foot (v = 0) but only below 0.05 at the tip (v
				// = 1).
				c.a = sprigs < width + 0.1f * leaves ? 1.0f : 0.0f;
				c = scaled(c, 0.8f + 0.3f * v);
			}
			return c;
		});
	}

	RgbaImage wood_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			const float grain = tiled_noise(u, v, 4, 151);
			const float rings = 0.5f + 0.5f * std::sin((u * 24.0f + grain * 4.0f) * 6.2831853f);
			return scaled(Colour{0.52f, 0.37f, 0.22f}, 0.7f + 0.3f * rings);
		});
	}

	RgbaImage lamp_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			if (v < 0.75f)
			{
				const float n = tiled_noise(u, v, 16, 161);
				return scaled(Colour{0.16f, 0.16f, 0.17f}, 0.8f + 0.4f * n);
			}
			// Brightest in the middle of the glass: 1 at u = 0.5, falling to 0.5 at either side.
			const float glow = 1.0f - std::abs(u - 0.5f);
			return lerp(Colour{0.90f, 0.72f, 0.35f}, Colour{1.0f, 0.95f, 0.75f}, glow);
		});
	}

	RgbaImage placeholder_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			// The sum of column and row picks the grey: u = 0.3, v = 0.1 lies in column 2, row 0,
			// which is even and therefore lighter.
			const bool odd = (static_cast<int>(u * 8.0f) + static_cast<int>(v * 8.0f)) % 2 != 0;
			const float g = odd ? 0.45f : 0.55f;
			return Colour{g, g, g};
		});
	}

	namespace
	{
		struct Direction
		{
			float x;
			float y;
			float z;
		};

		// The direction a cube map face sends texel (s, t) to.
		Direction face_direction(int face, float s, float t)
		{
			// Moves the face's coordinates to -1 ... 1. The signs below are those of OpenGL's cube
			// map faces, and changing one mirrors its face. The result is not of unit length: a
			// corner's is the square root of 3.
			const float sc = 2.0f * s - 1.0f;
			const float tc = 2.0f * t - 1.0f;
			switch (face)
			{
			case 0: return {1.0f, -tc, -sc};
			case 1: return {-1.0f, -tc, sc};
			case 2: return {sc, 1.0f, tc};
			case 3: return {sc, -1.0f, -tc};
			case 4: return {sc, -tc, 1.0f};
			default: return {-sc, -tc, -1.0f};
			}
		}

		Colour from_bytes(const std::array<std::uint8_t, 3> &c)
		{
			return {static_cast<float>(c[0]) / 255.0f, static_cast<float>(c[1]) / 255.0f,
				static_cast<float>(c[2]) / 255.0f};
		}

		Direction unit(Direction d)
		{
			// Never 0 for a face direction, since one of its components is 1 or -1.
			const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
			return {d.x / len, d.y / len, d.z / len};
		}

		Colour sky_at(Direction d)
		{
			d = unit(d);
			const Colour haze = from_bytes(day_haze);
			const float up = d.y;
			// Haze alone at and below the horizon, which also keeps negative values out of the
			// power below.
			if (up <= 0.0f)
			{
				return haze;
			}
			// The exponent below 1 leaves the haze quickly: at up = 0.1 the blue already has a
			// share of about 0.35.
			Colour c = lerp(haze, Colour{0.22f, 0.42f, 0.76f}, std::pow(up, 0.45f));
			// Clouds on a plane above the world, thinning into the haze towards the horizon.
			const float px = d.x / (up + 0.12f);
			const float pz = d.z / (up + 0.12f);
			// The added 0.12 limits px and pz to about 8.3 at the horizon, so scaled they stay
			// within 13.4 of 0 and the offset of 20 keeps the noise coordinates positive.
			const float cloud = plane_fractal(px * 1.6f + 20.0f, pz * 1.6f + 20.0f, 5, 171);
			const float cover = smoothstep(0.5f, 0.72f, cloud) * smoothstep(0.02f, 0.25f, up);
			const Colour white{0.96f, 0.96f, 0.97f};
			return lerp(c, lerp(white, Colour{0.72f, 0.74f, 0.78f}, smoothstep(0.7f, 0.85f, cloud) * 0.5f),
				cover * 0.85f);
		}

		// Moonlight from where the orbit camera looks at first (towards −x, −y), low in the sky.
		constexpr Direction moon{-0.67f, 0.34f, -0.67f};

		/// A hash of a texel's place in [0, 1).
		float texel_hash(int face, std::uint32_t x, std::uint32_t y)
		{
			// The unsigned products wrap by design, mixing column, row and face. The low 24 bits
			// are kept because a float holds them exactly, so the largest result is still below 1.
			std::uint32_t h = x * 73856093u ^ y * 19349663u ^ static_cast<std::uint32_t>(face) * 83492791u;
			h ^= h >> 13;
			h *= 0x5bd1e995u;
			h ^= h >> 15;
			return static_cast<float>(h & 0xFFFFFFu) / 16777216.0f;
		}

		Colour night_sky_at(Direction d, float star)
		{
			d = unit(d);
			const Colour haze = from_bytes(night_haze);
			const float up = d.y;
			if (up <= 0.0f)
			{
				return haze;
			}
			Colour c = lerp(haze, Colour{0.008f, 0.012f, 0.035f}, std::pow(up, 0.35f));
			// A faint band of the galaxy across the sky.
			const float band = std::abs(d.x * 0.55f + d.y * 0.3f - d.z * 0.78f);
			// Sampled by compass angle and height, so the dust follows the dome; the line after it
			// shows the dust only near the band's plane, fading out at a distance of 0.22.
			const float dust = plane_fractal(std::atan2(d.x, d.z) * 3.0f, up * 6.0f, 4, 181);
			c = lerp(c, Colour{0.09f, 0.09f, 0.12f}, (1.0f - smoothstep(0.0f, 0.22f, band)) * dust * 0.6f);
			// Stars, single texels, fewer and dimmer towards the horizon.
			const float threshold = 0.985f - 0.01f * smoothstep(0.0f, 0.22f, band);
			if (star > threshold && up > 0.03f)
			{
				// Rescales the part of the hash above the threshold to 0 ... 1: with a threshold
				// of 0.975, a star of 0.9875 gets one half before the fade towards the horizon.
				const float bright = (star - threshold) / (1.0f - threshold) * smoothstep(0.03f, 0.35f, up);
				c = lerp(c, Colour{0.95f, 0.95f, 1.0f}, 0.3f + 0.7f * bright);
			}
			// The constant is slightly longer than 1; without this the product below would not be
			// the cosine of the angle to the moon.
			const Direction m = unit(moon);
			const float facing = d.x * m.x + d.y * m.y + d.z * m.z;
			// First a faint glow out to some 16 degrees, then the disc of about 2 degrees' radius.
			// The disc comes last and so covers any star behind it.
			c = lerp(c, Colour{0.25f, 0.28f, 0.36f}, 0.5f * smoothstep(0.96f, 1.0f, facing));
			c = lerp(c, Colour{0.92f, 0.93f, 0.86f}, smoothstep(0.99925f, 0.9995f, facing));
			return c;
		}
	}

	RgbaImage landscape_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			const float lush = tiled_fractal(u, v, 6, 4, 197);
			const float dry = smoothstep(0.55f, 0.8f, tiled_fractal(u + 0.3f, v, 4, 4, 199));
			Colour c = lerp(Colour{0.40f, 0.44f, 0.40f}, Colour{0.50f, 0.52f, 0.46f}, lush);
			c = lerp(c, Colour{0.62f, 0.56f, 0.44f}, dry * 0.8f);
			c.a = tiled_fractal(u, v, 8, 3, 201);
			return c;
		});
	}

	RgbaImage field_grass_texture(std::uint32_t size)
	{
		return paint(size, [](float u, float v) {
			// The weights add up to 1, so the brightness factor below stays between 0.75 and 1.25.
			const float blades = tiled_noise(u, v, 128, 191) * 0.5f + tiled_noise(u, v, 64, 193) * 0.3f +
				tiled_noise(u, v, 32, 195) * 0.2f;
			return scaled(Colour{0.29f, 0.41f, 0.16f}, 0.75f + 0.5f * blades);
		});
	}

	std::array<RgbaImage, 6> sky_faces(std::uint32_t size, bool plain)
	{
		std::array<RgbaImage, 6> faces;
		for (int face = 0; face < 6; ++face)
		{
			faces[static_cast<std::size_t>(face)] = paint(size, [&](float s, float t) {
				const Direction d = face_direction(face, s, t);
				return plain ? Colour{0.5f, 0.5f, 0.52f} : sky_at(d);
			});
		}
		return faces;
	}

	std::array<RgbaImage, 6> night_sky_faces(std::uint32_t size)
	{
		std::array<RgbaImage, 6> faces;
		const float n = static_cast<float>(size);
		for (int face = 0; face < 6; ++face)
		{
			faces[static_cast<std::size_t>(face)] = paint(size, [&](float s, float t) {
				// Recovers the texel's column: s * n is x + 0.5, and the half keeps rounding
				// errors from reaching a neighbour when the fraction is cut off.
				const auto x = static_cast<std::uint32_t>(s * n);
				const auto y = static_cast<std::uint32_t>(t * n);
				return night_sky_at(face_direction(face, s, t), texel_hash(face, x, y));
			});
		}
		return faces;
	}
}
