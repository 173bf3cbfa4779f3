/*
 * Tests matrix products, inverses and rotations against results worked out by hand or against the
 * identity, with a small tolerance where rounding is expected, and the printed form of a vector.
 */
#include "loamwick/core/mat4.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <sstream>

using namespace loamwick;

namespace
{
	void expect_near(const Mat4 &a, const Mat4 &b)
	{
		for (int i = 0; i < 16; ++i)
		{
			EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << "element " << i;
		}
	}
}

TEST(Mat4, ProductIsRowMajorWithColumnVectors)
{
	const Mat4 t = Mat4::translation({1, 2, 3});
	const Mat4 s = Mat4::scale({2, 2, 2});
	// The right factor acts first: (1, 1, 1) is scaled to (2, 2, 2), then moved to (3, 4, 5). The
	// other order would give (4, 6, 8).
	const Vec3 p = (t * s).transform_point({1, 1, 1});
	EXPECT_EQ(p, Vec3(3, 4, 5));
	EXPECT_EQ(t.column_major()[12], 1.0f);
}

TEST(Mat4, InversesUndoTheTransform)
{
	const Mat4 m = Mat4::translation({5, -2, 7}) *
		Mat4::rotation(std::numbers::pi_v<float> / 3, {0.3f, 0.5f, 1}) * Mat4::scale({2, 3, 4});
	expect_near(m * m.inverse(), Mat4::identity());
	expect_near(m * m.affine_inverse(), Mat4::identity());
	Mat4 projective = m;
	// The bottom row becomes (0, 0, -1, 0), as in a perspective projection. The matrix is no
	// longer affine, so just the general inverse is tested.
	projective(3, 2) = -1;
	projective(3, 3) = 0;
	expect_near(projective * projective.inverse(), Mat4::identity());
	EXPECT_EQ(Mat4().inverse(), Mat4());
}

TEST(Mat4, RotationAboutZTurnsXIntoY)
{
	const Vec3 v = Mat4::rotation(std::numbers::pi_v<float> / 2, {0, 0, 1}).transform_vector({1, 0, 0});
	EXPECT_NEAR(v.x, 0, 1e-6f);
	EXPECT_NEAR(v.y, 1, 1e-6f);
}

TEST(Vec3, PrintsInMessageForm)
{
	std::wostringstream out;
	out << Vec3(0, 0.5f, 1);
	EXPECT_EQ(out.str(), L"<0, 0.5, 1>");
}
