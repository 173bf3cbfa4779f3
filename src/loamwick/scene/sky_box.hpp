#pragma once

#include "loamwick/core/vec3.hpp"
#include "loamwick/core/vec4.hpp"
#include "loamwick/scene/object.hpp"
#include "loamwick/shader/render_pass_type.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace loamwick
{
	class Light;
	class ResourceContext;
	struct SceneShaderData;

	/// A cube around the camera, drawn first without depth writes so that everything else lies
	/// in front of it. Its vertices carry their unit direction (y and z exchanged) in texture
	/// coordinate 0 for the sky material. It belongs to no world and is not indexed.
	///
	/// The world may name two more materials after the sky's: "<sky> night", the sky drawn at
	/// night (without it the day sky is darkened by `night_tint`), and "<sky> ground", a plain
	/// that follows the camera at height 0 out to the horizon (texture coordinates in world
	/// units), drawn right after the sky and also without depth writes, so that the world covers
	/// it wherever it has ground of its own.
	/// A sky material with a surface emission other than black brings a haze of that colour:
	/// fog from `haze_start` to `haze_end` units from the eye, into which the world and the
	/// ground fade while the sky itself stays clear, so that the far ground meets the sky's
	/// horizon in one colour.
	class SkyBox : public Object
	{
	public:
		/// Half the edge of the sky box's cube, in world units.
		static constexpr std::uint16_t default_half_size = 500;
		/// The ground reaches this far from the camera, short of the viewer's far plane (2500).
		static constexpr float ground_half_size = 2400.0f;
		/// The ground follows the camera in steps of this many units. Its texture coordinates are
		/// in world units, so a step holds a whole number of repeats of any texture that a
		/// material repeats every 1, 2, 3, 4, 8, 16 or 32 units, and the texture stays put.
		static constexpr float ground_step = 96.0f;
		/// The haze begins this far from the eye…
		static constexpr float haze_start = 100.0f;
		/// …and hides everything from this distance on.
		static constexpr float haze_end = 900.0f;
		/// What the day sky is darkened by at night when the world names no night sky.
		static constexpr Vec4 night_tint{0.1f, 0.12f, 0.2f, 1.0f};

		/// Id 0, a mesh of its own named "sky box" that no manager holds, one light buffer for
		/// the material, the identity transform; invisible until its owner shows it. Fails
		/// when the material manager has no material of that name.
		SkyBox(const std::wstring &material_name, ResourceContext &resources,
			std::uint16_t half_size = default_half_size);

		/// Centres the cube on the eye point and updates its world box; the ground follows.
		void follow_camera(const Vec3 &camera_position);

		/// Day: the day sky, and the sun (if any) lighting the ground. Night: the night sky, a
		/// ground lit by nothing but the scene's ambient light. The ground shows from the first
		/// call on: before it there is no world whose horizon it would continue.
		void set_daylight(bool day, const std::shared_ptr<Light> &sun);

		/// Draws the sky and then the ground with the scene's data, both without depth writes
		/// and without fog. Leaves the haze of the sky in effect for what the pass draws next:
		/// written to the data's fog colour and parameters (start, end, 1 / (end − start), 1)
		/// for shaders, and switched on as the fixed-function linear fog. Without a haze the fog
		/// stays off and the data's fog values as they were.
		void draw(SceneShaderData &data, RenderPassType pass);

		/// Whether the last `set_daylight` made it day.
		bool is_day() const { return day; }
		/// Whether the current sky brings a haze, and its colour.
		bool has_haze() const
		{
			return haze_colour.x != 0.0f || haze_colour.y != 0.0f || haze_colour.z != 0.0f;
		}
		/// The current sky's haze colour; black without a haze.
		const Vec4 &get_haze_colour() const { return haze_colour; }
		/// Empty when the world names no ground.
		const std::shared_ptr<Object> &get_ground() const { return ground; }

	private:
		void show_sky(const std::shared_ptr<Material> &sky, const Vec4 &colour);

		std::shared_ptr<Material> day_sky;
		std::shared_ptr<Material> night_sky;
		std::shared_ptr<Object> ground;
		std::shared_ptr<Light> sun;
		Vec4 haze_colour;
		bool day = true;
	};

	std::shared_ptr<SkyBox> create_sky_box(const std::wstring &material_name,
		ResourceContext &resources);
}
