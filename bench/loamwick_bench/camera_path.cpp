/*
 * Computes the camera of any frame from its number alone, so poses can be asked for in any order
 * and repeat exactly.
 */
#include "camera_path.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace loamwick::bench
{
	namespace
	{
		constexpr float degrees = std::numbers::pi_v<float> / 180.0f;
		constexpr float max_radius = 150.0f;
	}

	Mat4 get_view_matrix(const CameraPose &pose)
	{
		// Applied from right to left: the target moves to the origin, heading and tilt are undone,
		// then the scene is pushed away along the eye's negative z axis.
		return Mat4::translation({0.0f, 0.0f, -pose.distance}) *
			Mat4::rotation(-pose.tilt * degrees, {1.0f, 0.0f, 0.0f}) *
			Mat4::rotation(-pose.heading * degrees, {0.0f, 0.0f, 1.0f}) *
			Mat4::translation(-pose.target);
	}

	CameraFrame get_camera_frame(const CameraPose &pose)
	{
		const Mat4 eye_to_world = get_view_matrix(pose).affine_inverse();
		return {eye_to_world.transform_point({0.0f, 0.0f, 0.0f}),
			eye_to_world.transform_vector({0.0f, 0.0f, -1.0f}).normalized(),
			eye_to_world.transform_vector({0.0f, 1.0f, 0.0f}).normalized()};
	}

	// The products are truncated: 600 frames rest from 270 up to, but not including, 330. The
	// radius reaches its cap at an extent of 500.
	CameraPath::CameraPath(const Vec3 &centre, float extent, std::uint32_t frames)
		: centre(centre), radius(std::min(0.3f * extent, max_radius)), frames(frames),
		  first_rest_frame(static_cast<std::uint32_t>(rest_start * frames)),
		  end_rest_frame(static_cast<std::uint32_t>(rest_end * frames))
	{
	}

	CameraPose CameraPath::orbit(double u) const
	{
		const double a = 2.0 * std::numbers::pi * u;
		CameraPose pose;
		pose.target = centre +
			Vec3{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0.0f} * radius;
		pose.heading = 135.0f + static_cast<float>(a) / degrees;
		pose.tilt = 40.0f + 5.0f * static_cast<float>(std::sin(3.0 * a));
		pose.distance = 80.0f;
		return pose;
	}

	CameraPose CameraPath::sweep(double s) const
	{
		const auto f = static_cast<float>(s);
		CameraPose pose;
		pose.target = centre + Vec3{-1.0f + 2.0f * f, 0.5f - f, 0.0f} * radius;
		pose.heading = 90.0f + 60.0f * f;
		pose.tilt = 30.0f + 15.0f * f;
		pose.distance = 60.0f + 40.0f * f;
		return pose;
	}

	CameraPose CameraPath::get_pose(std::uint32_t frame) const
	{
		if (frame < first_rest_frame)
		{
			// Dividing by the full count leaves u = 1 to the first rest frame. That frame
			// therefore still moves, which is why rests() excludes it.
			return orbit(static_cast<double>(frame) / std::max<std::uint32_t>(first_rest_frame, 1));
		}
		if (frame < end_rest_frame)
		{
			return orbit(1.0);
		}
		const std::uint32_t sweep_frames = frames - end_rest_frame;
		// Subtracting one lets the last frame reach s = 1: with 600 frames, 599 gives 269 / 269.
		// The maximum avoids dividing by zero for a one-frame sweep.
		return sweep(static_cast<double>(frame - end_rest_frame) /
			std::max<std::uint32_t>(sweep_frames - 1, 1));
	}

	bool CameraPath::moves(std::uint32_t frame) const
	{
		return frame == 0 || !(get_pose(frame) == get_pose(frame - 1));
	}

	bool CameraPath::rests(std::uint32_t frame) const
	{
		return frame > first_rest_frame && frame < end_rest_frame;
	}
}
