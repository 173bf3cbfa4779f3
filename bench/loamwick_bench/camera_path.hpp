#pragma once

#include "loamwick/core/mat4.hpp"
#include "loamwick/core/vec3.hpp"

#include <cstdint>

namespace loamwick::bench
{
	/// An orbit camera as the viewer has it: it looks at `target` from `distance` away, turned by
	/// `heading` about the world z axis and tilted by `tilt` away from looking straight down.
	struct CameraPose
	{
		Vec3 target;
		/// Degrees.
		float heading = 135.0f;
		/// Degrees.
		float tilt = 30.0f;
		float distance = 80.0f;

		bool operator==(const CameraPose &o) const = default;
	};

	/// World to eye: T(0, 0, −distance) · Rx(−tilt) · Rz(−heading) · T(−target).
	Mat4 get_view_matrix(const CameraPose &pose);

	/// The same camera as a point and two directions in world coordinates, for engines that
	/// place cameras by eye and target.
	struct CameraFrame
	{
		Vec3 eye;
		Vec3 forward;
		Vec3 up;
	};
	CameraFrame get_camera_frame(const CameraPose &pose);

	/// A fixed flight over a world: an orbit around its centre, a rest where the camera does not
	/// move, then a sweep across it that tilts and pulls back. The same frame count gives the
	/// same poses in every program. The camera never tilts more than 45 degrees, so the top of
	/// the view meets the ground at most about 200 units beyond the looked-at point: every world
	/// that reaches that far past the flight is seen by the same amount, whatever its size.
	class CameraPath
	{
	public:
		/// Seen from above, the path stays within `extent` of the centre (and within 150 units).
		CameraPath(const Vec3 &centre, float extent, std::uint32_t frames);

		CameraPose get_pose(std::uint32_t frame) const;
		/// Whether the pose differs from the previous frame's; frame 0 always moves.
		bool moves(std::uint32_t frame) const;
		/// Whether the frame lies in the rest, where the camera does not move.
		bool rests(std::uint32_t frame) const;

		std::uint32_t get_frames() const { return frames; }
		std::uint32_t get_first_rest_frame() const { return first_rest_frame; }
		const Vec3 &get_centre() const { return centre; }
		float get_radius() const { return radius; }

		/// Fractions of the flight where the rest starts and ends.
		static constexpr double rest_start = 0.45;
		static constexpr double rest_end = 0.55;

	private:
		CameraPose orbit(double u) const;
		CameraPose sweep(double s) const;

		Vec3 centre;
		float radius;
		std::uint32_t frames;
		std::uint32_t first_rest_frame;
		std::uint32_t end_rest_frame;
	};
}
