// The faces of an object's box that light selection measures lights against are built with SSE2
// where the build has it, and in plain floats otherwise; both must give the same bits, or a build
// without SSE2 would choose other lights.
#include "loamwick/scene/light_box_planes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <random>

using namespace loamwick;

namespace
{
	/// A rotation about z, then x, with a scale per axis and a translation, as object transforms
	/// are: the twelve floats of the first three rows of the matrix.
	std::array<float, 12> transform(float z_angle, float x_angle, Vec3 scale, Vec3 move)
	{
		const float cz = std::cos(z_angle), sz = std::sin(z_angle);
		const float cx = std::cos(x_angle), sx = std::sin(x_angle);
		return {cz * scale.x, -sz * cx * scale.y, sz * sx * scale.z, move.x,
			sz * scale.x, cz * cx * scale.y, -cz * sx * scale.z, move.y,
			0.0f, sx * scale.y, cx * scale.z, move.z};
	}
}

TEST(LightBoxPlanes, PlainArithmeticGivesTheBitsOfTheVectorCode)
{
	std::mt19937 random(7);
	std::uniform_real_distribution<float> angle(-3.2f, 3.2f);
	std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
	std::uniform_real_distribution<float> scale(0.01f, 20.0f);
	for (int round = 0; round < 5000; ++round)
	{
		const Vec3 a(coordinate(random), coordinate(random), coordinate(random));
		const Vec3 size(scale(random), scale(random), scale(random));
		const AxisAlignedBox box(a, a + size);
		// Every tenth transform is degenerate: a zero scale leaves normals of length zero.
		Vec3 factors(scale(random), scale(random), scale(random));
		if (round % 10 == 0)
		{
			factors.y = 0.0f;
		}
		const auto m = transform(angle(random), angle(random), factors,
			Vec3(coordinate(random), coordinate(random), coordinate(random)));
		const LightBoxPlanes vector(box, m);
		const LightBoxPlanes plain = LightBoxPlanes::scalar(box, m);
		const auto bits = [](float value) { return std::bit_cast<std::uint32_t>(value); };
		for (unsigned i = 0; i < LightBoxPlanes::face_count; ++i)
		{
			ASSERT_EQ(bits(vector.a[i]), bits(plain.a[i])) << round;
			ASSERT_EQ(bits(vector.b[i]), bits(plain.b[i])) << round;
			ASSERT_EQ(bits(vector.c[i]), bits(plain.c[i])) << round;
			ASSERT_EQ(bits(vector.d[i]), bits(plain.d[i])) << round;
		}
	}
}
