#pragma once

#include <cmath>
#include <ostream>

namespace loamwick
{
	struct Vec3
	{
		float x = 0.0f;
		float y = 0.0f;
		float z = 0.0f;

		constexpr Vec3() = default;
		constexpr Vec3(float x, float y, float z) : x(x), y(y), z(z) {}

		constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
		constexpr float &operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

		constexpr Vec3 operator+(const Vec3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
		constexpr Vec3 operator-(const Vec3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
		constexpr Vec3 operator-() const { return {-x, -y, -z}; }
		constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
		constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
		constexpr Vec3 &operator+=(const Vec3 &o) { x += o.x; y += o.y; z += o.z; return *this; }
		constexpr Vec3 &operator-=(const Vec3 &o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
		constexpr Vec3 &operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
		constexpr bool operator==(const Vec3 &o) const = default;

		constexpr float dot(const Vec3 &o) const { return x * o.x + y * o.y + z * o.z; }
		constexpr Vec3 cross(const Vec3 &o) const
		{
			return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
		}
		float length() const { return std::sqrt(dot(*this)); }
		/// The unit vector; the zero vector stays zero.
		Vec3 normalized() const
		{
			const float l = length();
			return l > 0.0f ? *this / l : *this;
		}
	};

	constexpr Vec3 operator*(float s, const Vec3 &v) { return v * s; }
	constexpr Vec3 min(const Vec3 &a, const Vec3 &b)
	{
		return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
	}
	constexpr Vec3 max(const Vec3 &a, const Vec3 &b)
	{
		return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
	}

	/// "<x, y, z>", the form every message uses.
	inline std::wostream &operator<<(std::wostream &s, const Vec3 &v)
	{
		return s << L"<" << v.x << L", " << v.y << L", " << v.z << L">";
	}
}
