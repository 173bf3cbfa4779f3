#pragma once

#include "loamwick/core/vec3.hpp"

#include <ostream>

namespace loamwick
{
	/// Four floats: a homogeneous point, a plane or a colour (red, green, blue, alpha).
	struct Vec4
	{
		float x = 0.0f;
		float y = 0.0f;
		float z = 0.0f;
		float w = 0.0f;

		constexpr Vec4() = default;
		constexpr Vec4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
		constexpr Vec4(const Vec3 &v, float w) : x(v.x), y(v.y), z(v.z), w(w) {}

		constexpr float operator[](int i) const
		{
			return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
		}
		constexpr float &operator[](int i)
		{
			return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
		}

		constexpr Vec3 xyz() const { return {x, y, z}; }
		const float *data() const { return &x; }
		float *data() { return &x; }

		constexpr Vec4 operator+(const Vec4 &o) const
		{
			return {x + o.x, y + o.y, z + o.z, w + o.w};
		}
		constexpr Vec4 operator-(const Vec4 &o) const
		{
			return {x - o.x, y - o.y, z - o.z, w - o.w};
		}
		constexpr Vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
		/// Componentwise product (colours).
		constexpr Vec4 operator*(const Vec4 &o) const
		{
			return {x * o.x, y * o.y, z * o.z, w * o.w};
		}
		constexpr bool operator==(const Vec4 &o) const = default;
		constexpr float dot(const Vec4 &o) const
		{
			return x * o.x + y * o.y + z * o.z + w * o.w;
		}
	};

	inline std::wostream &operator<<(std::wostream &s, const Vec4 &v)
	{
		return s << L"<" << v.x << L", " << v.y << L", " << v.z << L", " << v.w << L">";
	}
}
