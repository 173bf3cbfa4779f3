/*
 * Checks the camera mathematics by numbers, without drawing: projection and shader data, mirroring
 * at the water, the oblique near plane and the planes of a frustum. Matrices act on column
 * vectors, so in a product the rightmost one applies first. The expected values are worked out by
 * hand from the field of view, the near and far distances and the plane equations, and compared
 * within small absolute tolerances.
 */
#include "loamwick/scene/camera_matrices.hpp"
#include "loamwick/scene/frustum_from_matrix.hpp"
#include "loamwick/scene/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace loamwick;

namespace
{
	void expect_near(const Vec4 &actual, const Vec4 &expected, float tolerance = 1e-5f)
	{
		for (int i = 0; i < 4; ++i)
		{
			EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
		}
	}

	void expect_near(const Mat4 &actual, const Mat4 &expected, float tolerance = 1e-5f)
	{
		for (int i = 0; i < 16; ++i)
		{
			EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
		}
	}

	/// A camera at the eye point looking at the target with z up: world to eye.
	Mat4 look_at(const Vec3 &eye, const Vec3 &target)
	{
		// The eye must not be straight above or below the target: forward would be parallel to z,
		// and the cross product would have no length to normalise.
		const Vec3 forward = (target - eye).normalized();
		const Vec3 side = forward.cross(Vec3(0, 0, 1)).normalized();
		const Vec3 up = side.cross(forward);
		Mat4 rotation = Mat4::identity();
		for (int c = 0; c < 3; ++c)
		{
			// The rows are the camera's axes in world space. The third is -forward because eye
			// space looks along -z.
			rotation(0, c) = side[c];
			rotation(1, c) = up[c];
			rotation(2, c) = -forward[c];
		}
		return rotation * Mat4::translation(-eye);
	}

	Vec3 project(const Mat4 &m, const Vec3 &p)
	{
		// Divides by w to get normalised device coordinates, where -1 is the near plane and 1 the
		// far one. Points with w = 0, level with the eye, cannot be used.
		const Vec4 clip = m * Vec4(p, 1.0f);
		return Vec3(clip.x, clip.y, clip.z) / clip.w;
	}
}

TEST(RenderMatrices, ProjectionAndShaderDataOfTheViewerSettings)
{
	Scene scene;
	scene.set_projection(60, 1024.9f, 768, 1, 2500);
	EXPECT_EQ(scene.get_viewport_width(), 1024) << "truncated";
	EXPECT_EQ(scene.get_viewport_height(), 768);

	// Set again with a whole width, so that the fraction cannot affect the aspect ratio checked
	// below.
	scene.set_projection(60, 1024, 768, 1, 2500);
	const Mat4 &p = scene.get_projection();
	// cot(30°) = 1.7320508 is the vertical scale; divided by the aspect 1024 / 768 it gives
	// 1.2990381. The depth terms are 2501 / -2499 and 2 · 2500 / -2499.
	EXPECT_NEAR(p(0, 0), 1.2990381f, 1e-6f);
	EXPECT_NEAR(p(1, 1), 1.7320508f, 1e-6f);
	EXPECT_NEAR(p(2, 2), -1.0008003f, 1e-6f);
	EXPECT_NEAR(p(2, 3), -2.0008003f, 1e-6f);
	EXPECT_EQ(p(3, 2), -1.0f);
	EXPECT_EQ(p(3, 3), 0.0f);
	EXPECT_EQ(p(0, 1), 0.0f);

	const SceneShaderData &data = scene.get_shader_data();
	// Near, far, 1 / (near - far) and 1 / (far - near).
	expect_near(data.z_params, Vec4(1, 2500, -1.0f / 2499, 1.0f / 2499), 1e-9f);
	expect_near(data.viewport, Vec4(1024, 768, 1.0f / 1024, 1.0f / 768), 1e-9f);
	EXPECT_EQ(data.ambient_color, Vec4(0.2f, 0.2f, 0.2f, 1.0f));
	EXPECT_EQ(data.fog_color, Vec4(1, 1, 1, 1));
	EXPECT_EQ(data.time, 0.0f);

	// With the identity view: shadow = B · P and reflection = B · Pr · Vr, both as the matrices
	// themselves (the shader layer sends matrices to GLSL column by column).
	const Mat4 bias = bias_matrix();
	expect_near(data.shadow_matrix, bias * p);
	expect_near(data.reflection_matrix,
		bias * scene.get_reflection_projection() * scene.get_reflection_view());
	EXPECT_EQ(scene.get_shadow_projection(), p);
	EXPECT_EQ(scene.get_shadow_view(), Mat4::identity());
}

TEST(RenderMatrices, ReflectionViewMirrorsAtTheWaterPlane)
{
	Scene scene;
	scene.set_projection(60, 64, 64, 1, 100);
	EXPECT_EQ(scene.get_reflection_plane(), Vec4(0, 0, 1, 0.25f));
	const Mat4 &mirror = scene.get_reflection_view();
	// The plane is z + 0.25 = 0. The point at z = 1 is 1.25 above it and lands 1.25 below, at
	// -1.5; a point on the plane stays where it is.
	expect_near(mirror * Vec4(0, 0, 1, 1), Vec4(0, 0, -1.5f, 1));
	expect_near(mirror * Vec4(3, -4, -0.25f, 1), Vec4(3, -4, -0.25f, 1));

	// An unnormalised normal is normalised, d is used as given.
	expect_near(mirror_matrix(Vec4(0, 0, 2, 0.25f)) * Vec4(0, 0, 1, 1), Vec4(0, 0, -1.5f, 1));
	// The plane x = 1: 3 lies 2 beyond it and goes to -1, while y and z are kept. In the case
	// before, dividing d by the length 2 as well would have given -1.25.
	expect_near(mirror_matrix(Vec4(1, 0, 0, -1)) * Vec4(3, 5, 7, 1), Vec4(-1, 5, 7, 1));
}

TEST(RenderMatrices, ObliqueNearPlaneLiesOnTheWater)
{
	const Mat4 projection = perspective_matrix(60, 64, 48, 1, 2500);
	const Vec4 plane(0, 0, 1, 0.25f);
	for (const Vec3 &eye : {Vec3(0, -20, 10), Vec3(5, 3, 40), Vec3(-7, 0, 1)})
	{
		// Mirrors the world first and then views it from the eye.
		const Mat4 view = look_at(eye, Vec3(0, 0, 0)) * mirror_matrix(plane);
		// A plane goes from world to eye space by the inverse transpose of the view, not by the
		// view itself.
		const Vec4 clip_plane = view.inverse().transposed() * plane;
		const Mat4 oblique = oblique_projection(projection, clip_plane);
		// Rows 0 and 3 give x, y and w. As they are unchanged, points keep their place in the
		// picture and only their depth differs.
		EXPECT_EQ(oblique.row(0), projection.row(0));
		EXPECT_EQ(oblique.row(3), projection.row(3));
		// Water points in view land on the near plane; what lies above the water stays inside.
		for (const Vec3 &water : {Vec3(0, 0, -0.25f), Vec3(2, 1, -0.25f), Vec3(-1, 3, -0.25f)})
		{
			EXPECT_NEAR(project(oblique * view, water).z, -1.0f, 1e-3f);
		}
		const float above = project(oblique * view, Vec3(0, 0, 2)).z;
		EXPECT_GT(above, -1.0f);
		EXPECT_LT(above, 1.0f);
		EXPECT_LT(project(oblique * view, Vec3(0, 0, -3)).z, -1.0f) << "below the water is clipped";
	}
}

TEST(RenderMatrices, FrustumPlanesOfAProjection)
{
	const Mat4 projection = perspective_matrix(90, 100, 100, 1, 100);
	const Frustum frustum = frustum_from_matrix(projection);
	// 63 has the lowest six bits set, one for each plane.
	EXPECT_EQ(frustum.get_plane_mask(), 63);
	for (unsigned i = 0; i < 6; ++i)
	{
		EXPECT_NEAR(frustum.get_plane(i).xyz().length(), 1.0f, 1e-6f) << i;
	}
	// Planes 0 to 5: right, left, top, bottom, far, near.
	const float h = std::sqrt(0.5f);
	// Normals point inwards. For (9, 0, -10) plane 0 gives h · (10 - 9) > 0, inside; for (11, 0,
	// -10) it gives h · (10 - 11) < 0, outside.
	expect_near(frustum.get_plane(0), Vec4(-h, 0, -h, 0));
	expect_near(frustum.get_plane(3), Vec4(0, h, -h, 0));

	struct Case
	{
		Vec3 point;
		// Index of the first plane that has the point on its outer side, or -1 if none has. The
		// point behind the eye fails several planes, and 0 is the first.
		int outside;
	};
	const Case cases[] = {{{0, 0, -10}, -1}, {{9, 0, -10}, -1}, {{11, 0, -10}, 0},
		{{-11, 0, -10}, 1}, {{0, 11, -10}, 2}, {{0, -11, -10}, 3}, {{0, 0, -101}, 4},
		{{0, 0, -0.5f}, 5}, {{0, 0, 10}, 0} /* behind the eye */};
	for (const auto &c : cases)
	{
		int outside = -1;
		for (unsigned i = 0; i < 6 && outside < 0; ++i)
		{
			if (frustum.get_plane(i).dot(Vec4(c.point, 1)) < 0)
			{
				outside = static_cast<int>(i);
			}
		}
		EXPECT_EQ(outside, c.outside) << c.point.x << " " << c.point.y << " " << c.point.z;
	}

	// With the identity the frustum is the cube from -1 to 1, so the right plane is 1 - x ≥ 0 and
	// the near one z + 1 ≥ 0.
	const Frustum identity = frustum_from_matrix(Mat4::identity());
	expect_near(identity.get_plane(0), Vec4(-1, 0, 0, 1));
	expect_near(identity.get_plane(5), Vec4(0, 0, 1, 1));
}
