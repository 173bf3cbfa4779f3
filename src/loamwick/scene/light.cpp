#include "loamwick/scene/light.hpp"

#include "loamwick/image/material_surface.hpp"

#include <cmath>
#include <limits>

namespace loamwick
{
	namespace
	{
		/// The value of larger magnitude, the first on a tie.
		float absmax(float p, float q)
		{
			return std::abs(p) < std::abs(q) ? q : p;
		}

		/// For non-negative colours the largest component of their sum. Component by component,
		/// since w takes no part.
		float intensity(const Vec4 &ambient, const Vec4 &diffuse, const Vec4 &specular)
		{
			float c2[3];
			for (int i = 0; i < 3; ++i)
			{
				const float c1 = absmax(ambient[i], absmax(diffuse[i], ambient[i] + diffuse[i]));
				c2[i] = absmax(c1, absmax(specular[i], c1 + specular[i]));
			}
			// As std::max of the list: the first of equals, a later value only when larger.
			float strongest = std::abs(c2[0]);
			for (int i = 1; i < 3; ++i)
			{
				strongest = strongest < std::abs(c2[i]) ? std::abs(c2[i]) : strongest;
			}
			return strongest;
		}

		constexpr float unreachable = -std::numeric_limits<float>::infinity();
	}

	Light::Light(std::uint32_t id) : id(id)
	{
	}

	void Light::set_position(const Vec4 &value)
	{
		mark_changed();
		position = value;
	}

	void Light::set_ambient(const Vec4 &value)
	{
		mark_changed();
		ambient = value;
	}

	void Light::set_diffuse(const Vec4 &value)
	{
		mark_changed();
		diffuse = value;
	}

	void Light::set_specular(const Vec4 &value)
	{
		mark_changed();
		specular = value;
	}

	void Light::set_attenuation(const Vec4 &value)
	{
		mark_changed();
		attenuation = value;
	}

	void Light::set_enabled(bool value)
	{
		if (enabled == value)
		{
			return;
		}
		enabled = value;
		changed = value || changed;
		if (switch_counter)
		{
			++*switch_counter;
		}
	}

	// The positive root of t · (k_c + k_l · r + k_q · r²) = I. When even the constant part
	// weakens the light below the threshold (I < t · k_c) there is no such distance.
	float Light::get_radius(float threshold, float intensity) const
	{
		const float k_c = attenuation.x;
		const float k_l = attenuation.y;
		const float k_q = attenuation.z;
		const float offset = attenuation.w;
		const bool positional = position.w != 0.0f;
		const float t = threshold;
		if (k_q > 0.0f && positional)
		{
			if (intensity < t * k_c)
			{
				return unreachable;
			}
			return offset
				+ (std::sqrt(4.0f * t * (intensity - t * k_c) * k_q + t * t * k_l * k_l) - t * k_l)
				/ (2.0f * t * k_q);
		}
		if (k_l > 0.0f && positional)
		{
			if (intensity < t * k_c)
			{
				return unreachable;
			}
			return (intensity - t * k_c) / (t * k_l) + offset;
		}
		return unbounded_radius;
	}

	float Light::get_radius(float threshold) const
	{
		const float i = intensity(ambient, diffuse, specular);
		if (i < threshold)
		{
			return 0.0f;
		}
		const float radius = get_radius(threshold, i);
		return radius == unreachable ? 0.0f : radius;
	}

	float Light::get_intensity(const MaterialSurface &surface) const
	{
		return intensity(ambient * surface.get_ambient(), diffuse * surface.get_diffuse(),
			specular * surface.get_specular());
	}

	Light::Radii Light::get_radii(const Radii &thresholds, float intensity) const
	{
		Radii radii{};
		for (std::size_t j = 0; j < threshold_count; ++j)
		{
			radii[j] = get_radius(thresholds[j], intensity);
		}
		return radii;
	}

	Light::Radii Light::get_radii(const Radii &thresholds, const MaterialSurface &surface) const
	{
		return get_radii(thresholds, get_intensity(surface));
	}

	void Light::update_bounding_sphere(float threshold)
	{
		changed = false;
		bounding_sphere = BoundingSphere(position.xyz(), get_radius(threshold));
	}
}
