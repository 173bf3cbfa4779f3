#pragma once

#include "loamwick/core/vec4.hpp"
#include "loamwick/spatial/bounding_sphere.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace loamwick
{
	class MaterialSurface;

	/// A point light (position w = 1) or a directional light (w = 0, shining from the direction
	/// x, y, z). Changing a switched-off light does not mark it for re-indexing; switching it on
	/// does, so a light is indexed with the values it shines with.
	class Light
	{
	public:
		/// The number of intensity thresholds a light's reach is measured at.
		static constexpr std::size_t threshold_count = 8;
		/// The light's reach for each threshold, from the weakest threshold to the strongest.
		using Radii = std::array<float, threshold_count>;

		/// What a light that is not attenuated by distance reaches: everything.
		static constexpr float unbounded_radius = 3.4028235e38f;

		/// A switched-off point light at the origin with the default colours and attenuation.
		explicit Light(std::uint32_t id);
		/// Not copied: a copy would share the id and the switch count of a manager's light
		/// without being one.
		Light(const Light &) = delete;
		Light &operator=(const Light &) = delete;

		/// The position (w = 1) or the direction it shines from (w = 0).
		const Vec4 &get_position() const { return position; }
		/// The ambient colour.
		const Vec4 &get_ambient() const { return ambient; }
		/// The diffuse colour.
		const Vec4 &get_diffuse() const { return diffuse; }
		/// The specular colour.
		const Vec4 &get_specular() const { return specular; }
		/// Constant, linear and quadratic factor, and an offset added to every computed radius.
		const Vec4 &get_attenuation() const { return attenuation; }
		/// Sets the position or direction; marks an enabled light changed.
		void set_position(const Vec4 &value);
		/// Sets the ambient colour; marks an enabled light changed.
		void set_ambient(const Vec4 &value);
		/// Sets the diffuse colour; marks an enabled light changed.
		void set_diffuse(const Vec4 &value);
		/// Sets the specular colour; marks an enabled light changed.
		void set_specular(const Vec4 &value);
		/// Sets the attenuation; marks an enabled light changed.
		void set_attenuation(const Vec4 &value);

		/// The light's reach as it was last indexed.
		const BoundingSphere &get_bounding_sphere() const { return bounding_sphere; }
		/// The id its manager gave it.
		std::uint32_t get_id() const { return id; }
		/// Whether its index entry must be recomputed at the next update.
		bool is_changed() const { return changed; }
		/// Sets or clears the mark for re-indexing.
		void set_changed(bool value) { changed = value; }
		/// Whether the light shines.
		bool is_enabled() const { return enabled; }
		/// Switching a light on marks it changed; switching it off leaves the flag alone.
		void set_enabled(bool value);

		/// The distance at which the light's own intensity falls to the threshold; 0 when it is
		/// weaker than that even at its centre.
		float get_radius(float threshold) const;
		/// The same for each threshold, for the light's colours seen on a surface. A threshold the
		/// light cannot reach at any distance gets minus infinity, so it never reaches that class.
		Radii get_radii(const Radii &thresholds, const MaterialSurface &surface) const;
		/// The intensity `get_radii` works with: the strongest component of the light's colours
		/// seen on the surface.
		float get_intensity(const MaterialSurface &surface) const;
		/// `get_radii` for that intensity.
		Radii get_radii(const Radii &thresholds, float intensity) const;
		/// Grows with every assignment to the position, the colours or the attenuation, so that
		/// values derived from them can be kept until it moves.
		std::uint64_t get_revision() const { return revision; }

		/// Centre at the position, radius for the threshold; clears the changed flag.
		void update_bounding_sphere(float threshold);

	private:
		friend class LightManager;

		void mark_changed()
		{
			changed = enabled || changed;
			++revision;
		}
		float get_radius(float threshold, float intensity) const;

		Vec4 position{0.0f, 0.0f, 0.0f, 1.0f};
		Vec4 ambient{1.0f, 1.0f, 1.0f, 0.0f};
		Vec4 diffuse{1.0f, 1.0f, 1.0f, 0.0f};
		Vec4 specular{1.0f, 1.0f, 1.0f, 0.0f};
		Vec4 attenuation{1.0f, 0.0f, 1.0f, 0.0f};
		BoundingSphere bounding_sphere;
		std::uint32_t id;
		bool changed = true;
		bool enabled = false;
		std::uint64_t revision = 0;
		/// Shared with the manager that made the light and counted up at every switch, so that
		/// it can tell whether its record of which lights are on still holds.
		std::shared_ptr<std::uint64_t> switch_counter;
	};
}
