#include "loamwick/scene/light.hpp"

#include "loamwick/image/material_surface.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace loamwick
{
	namespace
	{
		/// Componentwise the value of larger magnitude, the first on a tie.
		Vec4 absmax(const Vec4 &p, const Vec4 &q)
		{
			Vec4 result = p;
			for (int i = 0; i < 4; ++i)
			{
				if (std::abs(p[i]) < std::abs(q[i]))
				{
					result[i] = q[i];
				}
			}
			return result;
		}

		/// For non-negative colours the largest component of their sum.
		float intensity(const Vec4 &ambient, const Vec4 &diffuse, const Vec4 &specular)
		{
			const Vec4 c1 = absmax(ambient, absmax(diffuse, ambient + diffuse));
			const Vec4 c2 = absmax(c1, absmax(specular, c1 + specular));
			return std::max({std::abs(c2.x), std::abs(c2.y), std::abs(c2.z)});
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

	Light::Radii Light::get_radii(const Radii &thresholds, const MaterialSurface &surface) const
	{
		const float i = intensity(ambient * surface.get_ambient(), diffuse * surface.get_diffuse(),
			specular * surface.get_specular());
		Radii radii{};
		for (std::size_t j = 0; j < threshold_count; ++j)
		{
			radii[j] = get_radius(thresholds[j], i);
		}
		return radii;
	}

	void Light::update_bounding_sphere(float threshold)
	{
		changed = false;
		bounding_sphere = BoundingSphere(position.xyz(), get_radius(threshold));
	}
}
